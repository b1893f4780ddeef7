// The engine parameter of the store tests that run on SQLite and on PostgreSQL,
// and the store each test gets: a file, or a database of its own in the shared
// throw-away cluster (PostgresCluster.h). When the cluster cannot start, the
// PostgreSQL cases skip with its reason.
#pragma once

#include <QString>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "PostgresCluster.h"

namespace kv::test {

enum class Engine { SQLite, PostgreSQL };

// Names the engine in test listings (and ctest names) rather than its bytes.
inline void PrintTo(Engine engine, std::ostream* os) { *os << (engine == Engine::SQLite ? "SQLite" : "PostgreSQL"); }

inline std::string EngineName(const ::testing::TestParamInfo<Engine>& info) {
    return info.param == Engine::SQLite ? "SQLite" : "PostgreSQL";
}

// The store setting for a test on `engine`: a file in `folder`, or a new database
// in the shared cluster. "" when PostgreSQL cannot start; *why says why.
inline std::string StoreFor(Engine engine, const QString& folder, std::string* why) {
    if (engine == Engine::SQLite) return (folder + QStringLiteral("/appserver.sqlite")).toStdString();
    PostgresCluster& cluster = PostgresCluster::Shared();
    const std::string url = cluster.NewDatabase();
    if (url.empty()) *why = "PostgreSQL tests skipped: " + cluster.Reason();
    return url;
}

}  // namespace kv::test
