// Request counts, errors and latencies by route, written as Prometheus text for /metrics.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace velk::server {

class Metrics {
public:
    void Record(const std::string& route, int status, double seconds);
    std::string Text() const;

private:
    static constexpr std::array<double, 10> kBuckets = {0.0005, 0.001, 0.0025, 0.005, 0.01,
                                                        0.025,  0.05,  0.1,    0.25,  1.0};
    struct Route {
        std::map<int, uint64_t> byStatus;
        std::array<uint64_t, kBuckets.size()> buckets{};
        uint64_t count = 0;
        double sum = 0;
    };
    mutable std::mutex m_mutex;
    std::map<std::string, Route> m_routes;
};

}  // namespace velk::server
