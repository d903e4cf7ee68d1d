#pragma once

#include <QMetaType>
#include <string>

#include "platform/OleArray.h"
#include "platform/Variant.h"

// The value types that controls pass in their signals and invokable
// methods, known to Qt's meta-type system (QVariant, QSignalSpy, queued
// connections). Every header that uses them in a Q_OBJECT class includes
// this one, so that they are declared once and before first use.
Q_DECLARE_METATYPE(tagwell::Variant)
Q_DECLARE_METATYPE(tagwell::OleArray<tagwell::Variant>)
Q_DECLARE_METATYPE(tagwell::OleArray<double>)
Q_DECLARE_METATYPE(tagwell::OleArray<qint32>)
Q_DECLARE_METATYPE(tagwell::OleArray<std::string>)
