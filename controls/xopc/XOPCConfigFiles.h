#pragma once

#include <QString>

namespace tagwell {

class XOPC;

// Configuration files of the data control: loading one replaces the
// configuration (through ConfigFile, with the control's configuration as
// host), saving one writes the collector's servers. The hourglass shows
// while either runs; during a load the log scrolls to its last line once, at
// the end.
class XOPCConfigFiles {
public:
    explicit XOPCConfigFiles(XOPC& control) : m_control(control) {}

    bool LoadConfig(const QString& Path);
    bool WriteConfig(const QString& Name, const QString& Path);

private:
    XOPC& m_control;
};

}  // namespace tagwell
