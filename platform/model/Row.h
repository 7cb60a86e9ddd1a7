#pragma once

#include "foundation/Uuid.h"

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace qf::zero {

using alm::Uuid;

/// A byte of a varint that is at least this is followed by another.
inline constexpr unsigned varintBase = 0x80;

/// Appends values to the bytes of a row. Numbers, lengths and UTF-16 code units are base-128
/// varints, so ASCII text takes a byte per character and ill-formed text survives unchanged.
class RowWriter {
public:
    explicit RowWriter(std::string& row) : row_(row) {}

    void operator()(const auto&... values) { (write(values), ...); }
    /// Writes a number with at least as many bytes as `like` takes. It reads as any other.
    void writePadded(std::uint64_t number, std::uint64_t like);

private:
    void writeNumber(std::uint64_t number) { writePadded(number, 0); }
    void write(const Uuid& uuid);
    void write(std::string_view text);
    void write(std::u16string_view text);
    void write(const std::string& text) { write(std::string_view(text)); }
    void write(const std::u16string& text) { write(std::u16string_view(text)); }

    template <class T>
    void write(const T& value) {
        if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)
            writeNumber(static_cast<std::uint64_t>(value));
        else
            T::describe(value, *this);
    }
    template <class T>
    void write(const std::vector<T>& values) {
        writeNumber(values.size());
        for (const auto& value : values)
            write(value);
    }
    template <class T>
    void write(const std::unique_ptr<T>& optional) {
        write(optional != nullptr);
        if (optional)
            write(*optional);
    }
    template <class K, class V>
    void write(const std::map<K, V>& entries) {
        writeNumber(entries.size());
        for (const auto& [key, value] : entries)
            (*this)(key, value);
    }

    std::string& row_;
};

/// Stored bytes do not describe a valid model.
class DamagedRow : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Reads what a RowWriter wrote. Throws DamagedRow rather than read past the end.
class RowReader {
public:
    explicit RowReader(std::string_view row) : rest_(row) {}

    void operator()(auto&... values) { (read(values), ...); }
    bool atEnd() const { return rest_.empty(); }

private:
    std::string_view take(std::size_t size);
    std::uint64_t readNumber() {
        if (rest_.empty() || static_cast<unsigned char>(rest_.front()) >= varintBase)
            return readLongNumber();
        const auto number = rest_.front();
        rest_.remove_prefix(1);
        return number;
    }
    std::uint64_t readLongNumber();
    /// A count of things that take at least a byte each.
    std::size_t readCount();
    void read(Uuid& uuid);
    void read(std::string& text);
    void read(std::u16string& text);

    template <class T>
    void read(T& value) {
        if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)
            value = static_cast<T>(readNumber());
        else
            T::describe(value, *this);
    }
    template <class T>
    void read(std::vector<T>& values) {
        values.resize(readCount());
        for (auto& value : values)
            read(value);
    }
    template <class T>
    void read(std::unique_ptr<T>& optional) {
        optional = readNumber() ? std::make_unique<T>() : nullptr;
        if (optional)
            read(*optional);
    }
    template <class K, class V>
    void read(std::map<K, V>& entries) {
        entries.clear();
        for (auto count = readCount(); count > 0; --count) {
            K key;
            read(key);
            read(entries[key]);
        }
    }

    std::string_view rest_;
};

} // namespace qf::zero
