#pragma once

#include "artifacts/QueryConfiguration.h"
#include "graph/QueryResult.h"
#include "objects/StdShareable.h"

namespace alm::gdb {

namespace queries {

/// One sequence per artifact with a "unit", or a "component", shared property.
inline constexpr const char16_t* allUnits = u"SELECT_AllUnits";
inline constexpr const char16_t* allComponents = u"SELECT_AllComponents";

/// The parameter of the queries below: the uuid text of a unit or component.
inline constexpr const char16_t* startPointUuid = u"StartPointUuid";

/// The design: the start and all that it reaches over contains and requires, short of another unit
/// or component. The connections are the relationships followed.
inline constexpr const char16_t* unitDesign = u"TRAVERSE_UnitDesign";
/// One sequence per requirement that an item of the design traces to.
inline constexpr const char16_t* unitRequirements = u"SELECT_UnitRequirements";
/// One sequence per test case that traces to the start itself.
inline constexpr const char16_t* unitTestCases = u"SELECT_UnitTestCases";
/// One sequence: the design, its requirements, every test case that traces to an item of the
/// design, and the results that trace to those.
inline constexpr const char16_t* unitAssociations = u"SELECT_UnitAssociations";

} // namespace queries

class QueryConfigurationFactory : public zcos::factory::full::StdShareable {
public:
    int getSharingType() const override { return 0; }
    std::string getFullyQualifiedZcosTypeName() const override {
        return "alm.gdb.QueryConfigurationFactory";
    }

    /// Throws for a name that is none of `queries`.
    QueryConfiguration createNamedQueryConfiguration(const std::u16string& name) const;
};

/// Answers a named query without the cache; callers use Graph::liveQuery.
QueryResult runNamedQuery(const qf::zero::Model& model, const QueryConfiguration& configuration);

} // namespace alm::gdb
