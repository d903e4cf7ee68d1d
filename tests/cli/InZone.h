#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

namespace tagwell::test {

// Runs the rest of a scope in a time zone given as a POSIX rule ("UTC0",
// "CET-1CEST,M3.5.0,M10.5.0/3"), then restores the zone the process had.
class InZone {
public:
    explicit InZone(const char* rule)
    {
        if (const char* old = std::getenv("TZ")) {
            m_had = true;
            m_old = old;
        }
        setenv("TZ", rule, 1);
        tzset();
    }
    ~InZone()
    {
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    InZone(const InZone&) = delete;
    InZone& operator=(const InZone&) = delete;

private:
    bool m_had = false;
    std::string m_old;
};

}  // namespace tagwell::test
