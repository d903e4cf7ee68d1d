// Uses each of the three libraries once; built by BuildWithPkgConfig.cmake
// from the flags pkg-config gives, so it must compile and link with nothing
// else. Exits 0 when every call answered as documented.
#include <QApplication>
#include <cstdio>
#include <memory>

#include "core/cOPCServer.h"
#include "graph/Lumaplot.h"
#include "timer/CPacetick.h"

namespace {

constexpr const char* SimulatorProgId = "ICONICS.Simulator.1";
constexpr float ChartTop = 100.0f;
constexpr float TimerSeconds = 0.25f;

bool check(bool ok, const char* what)
{
    std::printf("%s: %s\n", what, ok ? "yes" : "NO");
    return ok;
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    bool ok = true;

    tagwell::Lumaplot chart;
    chart.setMax(ChartTop);
    ok &= check(chart.UpdateGraph(1, 1, ChartTop / 2) == tagwell::Lumaplot::NoError,
                "Lumaplot plots a value");

    const std::shared_ptr<tagwell::CPacetick> timer = tagwell::CPacetick::create();
    timer->setTime1Interval(TimerSeconds);
    ok &= check(timer->Time1Interval() == TimerSeconds, "CPacetick keeps an interval");

    tagwell::cOPCServer server;
    ok &= check(server.ConnectOPCServer(SimulatorProgId, "Server 0", 0, ""),
                "cOPCServer connects the built-in simulator");
    return ok ? 0 : 1;
}
