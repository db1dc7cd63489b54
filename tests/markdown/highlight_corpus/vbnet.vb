Imports System
Imports System.Collections.Generic
Imports System.Linq

Namespace Inventory
    ''' <summary>Tracks stock per item.</summary>
    Public Class StockBook
        Private ReadOnly _stock As New Dictionary(Of String, Integer)
        Public Const MaxItems As Integer = 1000

        Public Property Owner As String = "warehouse"

        Public Sub Adjust(sku As String, delta As Integer)
            If String.IsNullOrEmpty(sku) Then
                Throw New ArgumentException("sku is empty", NameOf(sku))
            End If
            Dim current As Integer = 0
            _stock.TryGetValue(sku, current)
            _stock(sku) = current + delta
        End Sub

        Public Function LowStock(Optional threshold As Integer = 5) As List(Of String)
            Return (From kv In _stock
                    Where kv.Value < threshold
                    Order By kv.Key
                    Select kv.Key).ToList()
        End Function

        Public ReadOnly Property Count As Integer
            Get
                Return _stock.Count
            End Get
        End Property
    End Class

    Module Program
        Sub Main(args As String())
            Dim book As New StockBook()
            book.Adjust("A-1", 10)
            book.Adjust("B-2", 2)
            For Each sku In book.LowStock()
                Console.WriteLine($"Low: {sku}")
            Next
            Dim ratio As Double = 0.75
            Dim flag As Boolean = True AndAlso ratio > 0.5
            Select Case book.Count
                Case 0
                    Console.WriteLine("empty")
                Case Else
                    Console.WriteLine("items: " & book.Count.ToString())
            End Select
            ' a comment
            REM another comment
            Dim d As Date = #12/31/2024#
            Console.WriteLine(If(flag, "yes", "no") & d.ToString())
        End Sub
    End Module
End Namespace
