using System;
using System.Collections.Generic;
using System.Linq;
using System.Threading.Tasks;

namespace Shop.Orders
{
    public enum OrderStatus { Pending, Paid, Shipped, Cancelled }

    /// <summary>An order line with quantity and unit price.</summary>
    public record OrderLine(string Sku, int Quantity, decimal UnitPrice)
    {
        public decimal Total => Quantity * UnitPrice;
    }

    [Serializable]
    public sealed class Order : IComparable<Order>
    {
        private readonly List<OrderLine> _lines = new();
        public Guid Id { get; } = Guid.NewGuid();
        public OrderStatus Status { get; private set; } = OrderStatus.Pending;
        public DateTime CreatedAt { get; init; } = DateTime.UtcNow;

        public IReadOnlyList<OrderLine> Lines => _lines;

        public void Add(string sku, int quantity, decimal price)
        {
            if (quantity <= 0) throw new ArgumentOutOfRangeException(nameof(quantity), "must be positive");
            _lines.Add(new OrderLine(sku, quantity, price));
        }

        public decimal Total() => _lines.Sum(l => l.Total);

        public int CompareTo(Order? other) => other is null ? 1 : CreatedAt.CompareTo(other.CreatedAt);

        public override string ToString() => $"Order {Id:N} ({_lines.Count} lines, {Total():C})";
    }

    public static class OrderService
    {
        public static async Task<bool> PayAsync(Order order, IPaymentGateway gateway)
        {
            var amount = order.Total();
            if (amount == 0m) return false;
            try
            {
                var receipt = await gateway.ChargeAsync(order.Id, amount).ConfigureAwait(false);
                Console.WriteLine(@"Paid: C:\receipts\" + receipt);
                return true;
            }
            catch (TimeoutException ex) when (ex.Message.Contains("retry"))
            {
                return false;
            }
        }

        public static IEnumerable<Order> Recent(IEnumerable<Order> orders, int days = 7) =>
            from o in orders
            where o.CreatedAt > DateTime.UtcNow.AddDays(-days)
            orderby o.CreatedAt descending
            select o;
    }

    public interface IPaymentGateway
    {
        Task<string> ChargeAsync(Guid orderId, decimal amount);
    }
}
