// Cumulative histograms as Prometheus wants them: each bucket counts every request at or below it.
#include "server/Metrics.h"

#include <cstdio>

namespace velk::server {

void Metrics::Record(const std::string& route, int status, double seconds) {
    std::lock_guard lock(m_mutex);
    Route& r = m_routes[route];
    ++r.byStatus[status];
    for (size_t i = 0; i < kBuckets.size(); ++i) {
        if (seconds <= kBuckets[i]) ++r.buckets[i];
    }
    ++r.count;
    r.sum += seconds;
}

std::string Metrics::Text() const {
    std::lock_guard lock(m_mutex);
    std::string out;
    char line[256];
    out += "# HELP velk_requests_total Requests answered, by route and status.\n";
    out += "# TYPE velk_requests_total counter\n";
    for (const auto& [route, r] : m_routes) {
        for (const auto& [status, n] : r.byStatus) {
            std::snprintf(line, sizeof line, "velk_requests_total{route=\"%s\",status=\"%d\"} %llu\n", route.c_str(),
                          status, static_cast<unsigned long long>(n));
            out += line;
        }
    }
    out += "# HELP velk_request_errors_total Requests answered with a 4xx or 5xx status, by route.\n";
    out += "# TYPE velk_request_errors_total counter\n";
    for (const auto& [route, r] : m_routes) {
        uint64_t errors = 0;
        for (const auto& [status, n] : r.byStatus) {
            if (status >= 400) errors += n;
        }
        std::snprintf(line, sizeof line, "velk_request_errors_total{route=\"%s\"} %llu\n", route.c_str(),
                      static_cast<unsigned long long>(errors));
        out += line;
    }
    out += "# HELP velk_request_seconds Time to answer a request, by route.\n";
    out += "# TYPE velk_request_seconds histogram\n";
    for (const auto& [route, r] : m_routes) {
        for (size_t i = 0; i < kBuckets.size(); ++i) {
            std::snprintf(line, sizeof line, "velk_request_seconds_bucket{route=\"%s\",le=\"%g\"} %llu\n",
                          route.c_str(), kBuckets[i], static_cast<unsigned long long>(r.buckets[i]));
            out += line;
        }
        std::snprintf(line, sizeof line, "velk_request_seconds_bucket{route=\"%s\",le=\"+Inf\"} %llu\n",
                      route.c_str(), static_cast<unsigned long long>(r.count));
        out += line;
        std::snprintf(line, sizeof line, "velk_request_seconds_sum{route=\"%s\"} %.6f\n", route.c_str(), r.sum);
        out += line;
        std::snprintf(line, sizeof line, "velk_request_seconds_count{route=\"%s\"} %llu\n", route.c_str(),
                      static_cast<unsigned long long>(r.count));
        out += line;
    }
    return out;
}

}  // namespace velk::server
