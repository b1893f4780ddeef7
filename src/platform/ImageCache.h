// A small, thread-safe cache of images by key, for pictures that are costly to
// make and asked for again and again (library glyphs, glyphs drawn in two
// states). Images are implicitly shared, so a kept one costs one copy in all.
#pragma once

#include <QHash>
#include <QImage>

#include <cstddef>
#include <mutex>

namespace kv {

template <class Key>
class TImageCache {
public:
    // Bounded, as nothing promises the set of keys is small: when full it starts
    // afresh rather than tracking use.
    explicit TImageCache(std::size_t limit = 256) : FLimit(limit) {}

    bool Find(const Key& key, QImage& image) const {
        std::lock_guard<std::mutex> lock(FMutex);
        const auto it = FImages.constFind(key);
        if (it == FImages.cend()) return false;
        image = *it;
        return true;
    }
    void Keep(const Key& key, const QImage& image) {
        std::lock_guard<std::mutex> lock(FMutex);
        if (static_cast<std::size_t>(FImages.size()) >= FLimit) FImages.clear();
        FImages.insert(key, image);
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(FMutex);
        FImages.clear();
    }

private:
    const std::size_t FLimit;
    mutable std::mutex FMutex;
    QHash<Key, QImage> FImages;
};

}  // namespace kv
