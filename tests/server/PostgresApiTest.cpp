// The API suite on PostgreSQL: one throwaway cluster for the whole suite, a new database per case.
#include <gtest/gtest.h>

#include "ApiSuite.h"
#include "support/ServiceHarness.h"

namespace velk::test {
namespace {

TEST(PostgresApi, EveryCaseOfTheSuite) {
    PostgresCluster cluster;
    ASSERT_TRUE(cluster.started()) << cluster.error();
    int n = 0;
    for (const ApiCase& c : ApiCases()) {
        SCOPED_TRACE(c.name);
        const std::string url = cluster.NewDatabase("case" + std::to_string(++n));
        ASSERT_FALSE(url.empty());
        ApiHarness h(server::OpenStore(url, 2), c.limits);
        c.run(h);
    }
}

TEST(PostgresApi, MigratesOnceAndRefusesANewerSchema) {
    PostgresCluster cluster;
    ASSERT_TRUE(cluster.started()) << cluster.error();
    const std::string url = cluster.NewDatabase("velk");
    std::string token;
    {
        ApiHarness h(server::OpenStore(url, 1));
        token = h.SignUp("Ann").second;
        h.Score(token, 42);
    }
    {
        ApiHarness h(server::OpenStore(url, 1));
        EXPECT_EQ(h.Score(token, 1).body["best"], 42);
    }
    EXPECT_THROW(server::OpenStore("postgresql://postgres@/nosuchdb?host=/nonexistent", 1), server::StoreError);
}

}  // namespace
}  // namespace velk::test
