/*
 * Makes, prints and reads uuids. Random ones come out of a block that refill loads from the
 * kernel, name-based ones out of a SHA-1 digest, and withVersion then marks both kinds. The block
 * and the digest belong to one thread each, so no lock is taken. Printing and reading are
 * templates shared by the char and char16_t functions.
 */
#include "foundation/Uuid.h"

#include "foundation/Digest.h"

#include <pthread.h>
#include <sys/random.h>

#include <algorithm>
#include <array>
#include <span>
#include <stdexcept>
#include <system_error>

namespace alm {

namespace {

constexpr std::size_t digitCount = 32;
constexpr std::size_t dashedSize = 36;

// Gives the 8-4-4-4-12 grouping: a dash stands before the bytes with these indexes.
constexpr bool followsDash(std::size_t byteIndex) {
    return byteIndex == 4 || byteIndex == 6 || byteIndex == 8 || byteIndex == 10;
}

// Overwrites the high half of byte 6 with the version and the top two bits of byte 8 with binary
// 10. For version 4, a byte 6 of 0xAB becomes 0x4B.
Uuid withVersion(Uuid uuid, unsigned version) {
    uuid.data[6] = (uuid.data[6] & 0x0F) | version << 4;
    uuid.data[8] = (uuid.data[8] & 0x3F) | 0x80;
    return uuid;
}

struct RandomBlock {
    std::array<Uuid, 256> uuids;
    std::size_t unused;
};

// Zero-initialised, so a thread's first request finds nothing unused and refills.
thread_local RandomBlock randomBlock;

void refill(RandomBlock& block) {
    // A forked child would otherwise hand out the same uuids as its parent. Only the forking thread
    // lives on in the child, so its block is the only one to drop.
    [[maybe_unused]] static const int registered =
        ::pthread_atfork(nullptr, nullptr, [] { randomBlock.unused = 0; });

    auto rest = std::as_writable_bytes(std::span<Uuid>(block.uuids));
    // One call may deliver fewer bytes than asked for, or be interrupted by a signal, so the loop
    // goes on with the rest. The count is set only after it, and an exception therefore leaves the
    // block empty.
    while (!rest.empty()) {
        const auto count = ::getrandom(rest.data(), rest.size(), 0);
        if (count >= 0)
            rest = rest.subspan(count);
        else if (errno != EINTR)
            throw std::system_error(errno, std::generic_category(), "Cannot get random bytes");
    }
    block.unused = block.uuids.size();
}

template <class Char>
std::basic_string<Char> format(const Uuid& uuid) {
    static constexpr char digits[] = "0123456789abcdef";
    std::basic_string<Char> text(dashedSize, '-');
    Char* next = text.data();
    for (std::size_t i = 0; i < uuid.size(); ++i) {
        next += followsDash(i);
        *next++ = digits[uuid.data[i] >> 4];
        *next++ = digits[uuid.data[i] & 0xF];
    }
    return text;
}

[[noreturn]] void throwInvalid() {
    throw std::runtime_error("invalid uuid string");
}

// Takes char32_t so that both character types fit. A negative char becomes a huge value, matches
// no range and is refused.
unsigned digitValue(char32_t digit) {
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'a' && digit <= 'f')
        return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F')
        return digit - 'A' + 10;
    throwInvalid();
}

template <class Char>
Uuid parse(std::basic_string_view<Char> text) {
    // Both tests can hold only from two characters up, so the subtraction cannot wrap.
    if (text.starts_with('{') && text.ends_with('}'))
        text = text.substr(1, text.size() - 2);
    const bool dashed = text.size() == dashedSize;
    // This check bounds the unchecked reads below: 16 bytes take 32 digits, plus four dashes in
    // the long form.
    if (!dashed && text.size() != digitCount)
        throwInvalid();

    Uuid uuid;
    const Char* next = text.data();
    for (std::size_t i = 0; i < uuid.size(); ++i, next += 2) {
        if (dashed && followsDash(i) && *next++ != '-')
            throwInvalid();
        uuid.data[i] = digitValue(next[0]) << 4 | digitValue(next[1]);
    }
    return uuid;
}

} // namespace

Uuid randomUuid() {
    auto& block = randomBlock;
    if (block.unused == 0)
        refill(block);
    // Uuids are handed out from the end of the block, and lowering the count first ensures that
    // none is given twice.
    return withVersion(block.uuids[--block.unused], 4);
}

Uuid nameBasedUuid(const Uuid& nameSpace, std::string_view name) {
    thread_local foundation::crypto::Sha1 digest;
    Uuid uuid;
    digest.update({reinterpret_cast<const char*>(nameSpace.begin()), nameSpace.size()})
        .update(name)
        .finish({uuid.begin(), uuid.size()});
    return withVersion(uuid, 5);
}

std::string uuidToString(const Uuid& uuid) {
    return format<char>(uuid);
}

std::u16string uuidToUString(const Uuid& uuid) {
    return format<char16_t>(uuid);
}

Uuid uuidFromString(std::string_view text) {
    return parse(text);
}

Uuid uuidFromUString(std::u16string_view text) {
    return parse(text);
}

} // namespace alm
