#pragma once

#include "artifacts/Types.h"
#include "foundation/Uuid.h"

namespace alm::gdb {

/// A named query with its parameters. A plain value: task evidence keeps a copy.
class QueryConfiguration {
public:
    /// Names no query and tests false.
    QueryConfiguration() = default;
    explicit QueryConfiguration(std::u16string name) : name_(std::move(name)) {}

    explicit operator bool() const { return !name_.empty(); }
    bool operator==(const QueryConfiguration&) const = default;

    const std::u16string& getName() const { return name_; }
    const CustomData& getParameters() const { return parameters_; }
    void setParameter(const std::u16string& name, std::u16string value) {
        parameters_[name] = std::move(value);
    }

    /// Equal for configurations of the same name and parameters.
    Uuid getIdentity() const;

    /// Lists the stored fields for the row format.
    static void describe(auto& self, auto& row) { row(self.name_, self.parameters_); }

private:
    std::u16string name_;
    CustomData parameters_;
};

} // namespace alm::gdb
