/*
 * Computes SHA-512 and SHA-1 digests through OpenSSL and writes bytes as hexadecimal text. The
 * constructor opens a message, update extends it, and finish closes it and opens the next, so one
 * object serves many messages in turn. A failed OpenSSL call in these steps surfaces as an
 * InternalException.
 */
#include "foundation/Digest.h"

#include "foundation/Exception.h"

#include <openssl/evp.h>

#include <algorithm>

namespace foundation::crypto {

namespace {

void check(bool succeeded) {
    if (!succeeded)
        throw alm::InternalException("OpenSSL cannot compute a digest. Check its configuration.");
}

// Fetched once: with EVP_sha512() and its like, OpenSSL looks the algorithm up for every message.

const EVP_MD* sha512() {
    static const EVP_MD* const algorithm = EVP_MD_fetch(nullptr, "SHA512", nullptr);
    return algorithm;
}

const EVP_MD* sha1() {
    static const EVP_MD* const algorithm = EVP_MD_fetch(nullptr, "SHA1", nullptr);
    return algorithm;
}

} // namespace

Digest::Digest(const EVP_MD* algorithm) : context_(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
    check(context_ && EVP_DigestInit_ex2(context_.get(), algorithm, nullptr));
}

Digest& Digest::update(std::string_view bytes) {
    check(EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size()));
    return *this;
}

std::string Digest::finish() {
    std::string bytes(EVP_MD_CTX_get_size(context_.get()), '\0');
    finish({reinterpret_cast<unsigned char*>(bytes.data()), bytes.size()});
    return bytes;
}

void Digest::finish(std::span<unsigned char> prefix) {
    unsigned char bytes[EVP_MAX_MD_SIZE];
    unsigned size = 0;
    // The digest must be taken before the context starts again. A null algorithm in the second
    // call keeps the one chosen in the constructor.
    check(EVP_DigestFinal_ex(context_.get(), bytes, &size) &&
          EVP_DigestInit_ex2(context_.get(), nullptr, nullptr));
    // A 16-byte prefix gets the first 16 of SHA-1's 20 bytes; a prefix longer than the digest
    // keeps its remaining bytes as they were.
    std::copy_n(bytes, std::min<std::size_t>(size, prefix.size()), prefix.begin());
}

Sha512::Sha512() : Digest(sha512()) {}

Sha1::Sha1() : Digest(sha1()) {}

std::string utils::hexEncode(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text(2 * bytes.size(), '\0');
    char* next = text.data();
    // The byte must be unsigned, or 0xAF could become negative and index before the digits. As it
    // is, it gives 10 and 15, hence "af".
    for (const unsigned char byte : bytes) {
        *next++ = digits[byte >> 4];
        *next++ = digits[byte & 0xF];
    }
    return text;
}

} // namespace foundation::crypto
