#pragma once

#include <nlohmann/json_fwd.hpp>

#include <random>
#include <string>

namespace alm::test {

/// Spoils valid input, in the same way for the same seed.
class Mutator {
public:
    explicit Mutator(unsigned seed) : random_(seed) {}

    std::size_t below(std::size_t limit) { return random_() % limit; }

    /// Flips a bit, or overwrites, drops or repeats a stretch, or cuts the end off.
    std::string mutateBytes(std::string bytes);
    /// Removes a value at any depth, or replaces it by an awkward one or by another of the same
    /// document. This gets past the parser, which stops nearly all mutated bytes.
    nlohmann::json mutateValues(nlohmann::json document);
    /// Either of the two, on the text of a JSON document.
    std::string mutateJsonText(const std::string& text);

private:
    std::mt19937 random_;
};

} // namespace alm::test
