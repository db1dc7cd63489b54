/*
 * Provides a fixed-capacity cache template that evicts the entry with the oldest access stamp,
 * plus a driver that fills a two-entry cache and reads one key back. Entries live in a vector, and
 * a hash map from key to vector position finds them. One counter stamps each insert and each hit,
 * so the smallest stamp marks the least recently used entry. Slots are only appended or
 * overwritten in place, so the positions the map stores stay valid.
 */
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace cache {

// A least-recently-used cache with a fixed capacity.
template <typename Key, typename Value, typename Hash = std::hash<Key>>
class LruCache {
public:
    explicit LruCache(std::size_t capacity) : capacity_(capacity) {}
    LruCache(const LruCache&) = delete;
    LruCache& operator=(const LruCache&) = delete;
    ~LruCache() = default;

    std::optional<Value> get(const Key& key) {
        auto it = index_.find(key);
        if (it == index_.end()) {
            ++misses_;
            return std::nullopt;
        }
        touch(it->second);
        return entries_[it->second].value;
    }

    void put(Key key, Value value) {
        // Once the cache is full, a linear scan finds the oldest entry and its slot is reused, so
        // other keys' positions never shift. The empty check keeps min_element off an empty vector
        // when capacity is 0.
        if (entries_.size() >= capacity_ && !entries_.empty()) {
            auto oldest = std::min_element(entries_.begin(), entries_.end(),
                                           [](const Entry& a, const Entry& b) { return a.stamp < b.stamp; });
            index_.erase(oldest->key);
            *oldest = Entry{std::move(key), std::move(value), ++clock_};
            index_[oldest->key] = static_cast<std::size_t>(oldest - entries_.begin());
            return;
        }
        index_.emplace(key, entries_.size());
        entries_.push_back({std::move(key), std::move(value), ++clock_});
    }

    [[nodiscard]] std::size_t size() const noexcept { return entries_.size(); }
    // Hits are counted in touch and misses in get; before any lookup the rate is 0 rather than a
    // division by zero.
    double hitRate() const { return hits_ + misses_ == 0 ? 0.0 : double(hits_) / (hits_ + misses_); }

private:
    struct Entry {
        Key key;
        Value value;
        std::uint64_t stamp = 0;
    };

    void touch(std::size_t i) {
        entries_[i].stamp = ++clock_;
        ++hits_;
    }

    std::size_t capacity_;
    std::vector<Entry> entries_;
    std::unordered_map<Key, std::size_t, Hash> index_;
    std::uint64_t clock_ = 0, hits_ = 0, misses_ = 0;
};

} // namespace cache

int main() {
    cache::LruCache<std::string, int> lru(2);
    lru.put("a", 1);
    lru.put("b", 2);
    const auto raw = R"(a "raw" string)";
    if (auto v = lru.get("a"); v.has_value()) {
        std::printf("%d %s\n", *v, raw);
    }
    constexpr auto mask = 0b1010'1010u;
    auto ptr = std::make_unique<int>(42);
    return static_cast<int>(lru.size() + mask + *ptr) > 0 ? 0 : 1;
}
