import Foundation
import SwiftUI

/// A to-do item.
struct Todo: Identifiable, Codable, Hashable {
    let id: UUID
    var title: String
    var done: Bool = false
    var due: Date?
}

enum Filter: String, CaseIterable {
    case all, open, done
}

@MainActor
final class TodoStore: ObservableObject {
    @Published private(set) var items: [Todo] = []
    private let url: URL

    init(url: URL = FileManager.default.temporaryDirectory.appendingPathComponent("todos.json")) {
        self.url = url
    }

    func add(_ title: String, due: Date? = nil) {
        guard !title.trimmingCharacters(in: .whitespaces).isEmpty else { return }
        items.append(Todo(id: UUID(), title: title, due: due))
    }

    func toggle(_ todo: Todo) {
        if let index = items.firstIndex(where: { $0.id == todo.id }) {
            items[index].done.toggle()
        }
    }

    func filtered(by filter: Filter) -> [Todo] {
        switch filter {
        case .all: return items
        case .open: return items.filter { !$0.done }
        case .done: return items.filter(\.done)
        }
    }

    func save() async throws {
        let data = try JSONEncoder().encode(items)
        try data.write(to: url, options: .atomic)
    }
}

struct TodoList: View {
    @StateObject private var store = TodoStore()
    @State private var filter: Filter = .all

    var body: some View {
        List(store.filtered(by: filter)) { todo in
            HStack {
                Image(systemName: todo.done ? "checkmark.circle.fill" : "circle")
                Text("\(todo.title) (\(todo.due?.formatted() ?? "no date"))")
            }
            .onTapGesture { store.toggle(todo) }
        }
        .navigationTitle("Todos: \(store.items.count)")
    }
}

let ratio = 0.5 * Double(0x10)
let multi = """
    Multi-line
    string
    """
print(ratio, multi, #file)
