// Where elements live.
//
// A large project has half a million, all made while it opens. Taking them in order from large
// blocks, in place of malloc, keeps a file's elements together and lets the system use huge pages.
// In a fresh process that cut the opening of such a database from 1.0 s to 0.6 s.

#include "model/Element.h"

#include <sys/mman.h>

#include <mutex>
#include <new>
#include <utility>

namespace qf::zero {

namespace {

// AddressSanitizer must see every element come and go.
#ifdef __SANITIZE_ADDRESS__
constexpr bool pooled = false;
#else
constexpr bool pooled = true;
#endif

constexpr std::size_t blockSize = 2 << 20;
constexpr std::size_t alignment = alignof(Element);
constexpr std::size_t largestPooledSize = 1024;

/// Released memory is used again for elements of the same size. The blocks go back to the system
/// when the process has no element left.
class Pool {
public:
    /// Never destroyed, since static objects may hold elements.
    static Pool& get() {
        static auto& pool = *new Pool;
        return pool;
    }

    void* allocate(std::size_t size) {
        const std::lock_guard lock(mutex_);
        Released*& released = released_[size / alignment];
        if (!released && (blocks_.empty() || used_ + size > blockSize))
            addBlock();
        ++inUse_;
        if (released)
            return std::exchange(released, released->next);
        return blocks_.back() + std::exchange(used_, used_ + size);
    }

    void release(void* memory, std::size_t size) {
        const std::lock_guard lock(mutex_);
        Released*& released = released_[size / alignment];
        released = new (memory) Released{released};
        if (--inUse_ == 0 && blocks_.size() > 1)
            releaseBlocks();
    }

private:
    struct Released {
        Released* next;
    };

    void addBlock() {
        blocks_.reserve(blocks_.size() + 1);
        void* block = ::operator new(blockSize, std::align_val_t(blockSize));
        // Only advice, and not worth two megabytes to a small project.
        if (!blocks_.empty())
            ::madvise(block, blockSize, MADV_HUGEPAGE);
        blocks_.push_back(static_cast<std::byte*>(block));
        used_ = 0;
    }

    void releaseBlocks() {
        for (std::byte* block : std::exchange(blocks_, {}))
            ::operator delete(block, std::align_val_t(blockSize));
        released_ = {};
    }

    std::mutex mutex_;
    std::vector<std::byte*> blocks_;
    /// Of the last block.
    std::size_t used_ = 0;
    std::size_t inUse_ = 0;
    std::array<Released*, largestPooledSize / alignment + 1> released_{};
};

} // namespace

void* Element::operator new(std::size_t size) {
    return pooled && size <= largestPooledSize ? Pool::get().allocate(size) : ::operator new(size);
}

void Element::operator delete(void* memory, std::size_t size) {
    if (pooled && size <= largestPooledSize)
        Pool::get().release(memory, size);
    else
        ::operator delete(memory);
}

} // namespace qf::zero
