#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

struct evp_md_st;
struct evp_md_ctx_st;

namespace foundation::crypto {

/// A streaming digest. Making one costs more than a short message does, so reuse it.
class Digest {
public:
    Digest& update(std::string_view bytes);
    /// The bytes of the digest. The object is then ready for the next message.
    std::string finish();
    /// The same without an allocation: fills `prefix` with the digest's first bytes.
    void finish(std::span<unsigned char> prefix);

protected:
    explicit Digest(const evp_md_st* algorithm);

private:
    std::unique_ptr<evp_md_ctx_st, void (*)(evp_md_ctx_st*)> context_;
};

/// 64 bytes.
class Sha512 : public Digest {
public:
    Sha512();
};

/// 20 bytes. Only for name-based uuids, whose standard asks for it.
class Sha1 : public Digest {
public:
    Sha1();
};

namespace utils {

/// Two lower-case hexadecimal digits per byte.
std::string hexEncode(std::string_view bytes);

} // namespace utils

} // namespace foundation::crypto
