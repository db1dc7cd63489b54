package com.example.inventory;

import java.util.*;
import java.util.concurrent.ConcurrentHashMap;
import java.util.stream.Collectors;

/**
 * Keeps stock levels per warehouse.
 * @author team
 */
public class Inventory implements Iterable<Inventory.Entry> {
    private static final int DEFAULT_CAPACITY = 64;
    private final Map<String, Integer> stock = new ConcurrentHashMap<>(DEFAULT_CAPACITY);
    protected volatile boolean locked = false;

    public record Entry(String sku, int quantity) {}

    @FunctionalInterface
    interface Listener {
        void onChange(String sku, int delta);
    }

    private final List<Listener> listeners = new ArrayList<>();

    public synchronized void adjust(String sku, int delta) throws IllegalStateException {
        if (locked) {
            throw new IllegalStateException("inventory is locked: " + sku);
        }
        stock.merge(sku, delta, Integer::sum);
        for (Listener l : listeners) {
            l.onChange(sku, delta);
        }
    }

    public Optional<Integer> quantity(String sku) {
        return Optional.ofNullable(stock.get(sku));
    }

    public List<String> lowStock(int threshold) {
        return stock.entrySet().stream()
                .filter(e -> e.getValue() < threshold)
                .map(Map.Entry::getKey)
                .sorted()
                .collect(Collectors.toList());
    }

    @Override
    public Iterator<Entry> iterator() {
        List<Entry> all = new ArrayList<>();
        stock.forEach((k, v) -> all.add(new Entry(k, v)));
        return all.iterator();
    }

    public static void main(String[] args) {
        var inv = new Inventory();
        inv.adjust("A-1", 10);
        inv.adjust("B-2", 3);
        long big = 1_000_000L;
        double rate = 0.5d;
        char c = 'x';
        String text = """
            Low stock report
            """;
        System.out.printf("%s %d %.1f %c%n", inv.lowStock(5), big, rate, c);
        switch (args.length) {
            case 0 -> System.out.println(text);
            default -> System.out.println(this == null);
        }
    }
}
