# frozen_string_literal: true

require 'json'
require_relative 'lib/store'

module Shop
  class Cart
    include Enumerable
    attr_reader :items, :owner

    TAX_RATE = 0.19

    def initialize(owner, items: [])
      @owner = owner
      @items = items.dup
      @@carts ||= 0
      @@carts += 1
    end

    def each(&block)
      @items.each(&block)
    end

    def add(sku, qty = 1, price:)
      raise ArgumentError, "qty must be positive" unless qty.positive?
      @items << { sku: sku, qty: qty, price: price }
      self
    end

    def total
      subtotal = sum { |i| i[:qty] * i[:price] }
      (subtotal * (1 + TAX_RATE)).round(2)
    end

    def to_json(*args)
      { owner: owner, items: @items, total: total }.to_json(*args)
    end

    def self.from_hash(hash)
      new(hash.fetch('owner'), items: hash['items'] || [])
    end

    private

    def empty? = @items.empty?
  end
end

cart = Shop::Cart.new('ana').add('A-1', 2, price: 9.99).add('B-2', price: 1_000)
puts "Total for #{cart.owner}: #{cart.total}"
puts cart.map { |i| i[:sku] }.join(', ') if cart.any?
case cart.count
when 0 then puts 'empty'
when 1..3 then puts :small
else puts %w[big cart].join(' ')
end
text = <<~HEREDOC
  Thanks, #{cart.owner}!
HEREDOC
puts text =~ /thanks/i ? 'yes' : nil
