#pragma once

#include <QString>
#include <string>
#include <utility>

// Small helpers shared by the parts of the data control.
namespace tagwell::xopc {

// Texts cross between the object layer (bytes, std::string) and the widgets
// (QString) here. Bytes that are not UTF-8 show as replacement characters on
// screen only; what goes back to the object layer keeps its bytes wherever
// it did not pass through a widget.
inline QString toQ(const std::string& text) { return QString::fromStdString(text); }
inline std::string toStd(const QString& text) { return text.toStdString(); }

// The text of the last key converted, kept for the next call with the same
// key: a server's key is converted for each of its groups and items, a
// group's for each of its items, and each conversion is a heap block.
class LastKeyText {
public:
    const QString& operator()(const std::string& key)
    {
        if (!m_valid || key != m_key) {
            m_text = toQ(key);
            m_key = key;
            m_valid = true;
        }
        return m_text;
    }

private:
    std::string m_key;
    QString m_text;
    bool m_valid = false;
};

inline const QString& flagText(bool value)
{
    static const QString trueText = QStringLiteral("True");
    static const QString falseText = QStringLiteral("False");
    return value ? trueText : falseText;
}

// Runs one independent step: a failure is dropped and the caller goes on.
template <class Step>
void step(Step&& body)
{
    try {
        body();
    } catch (...) {
    }
}

// Runs `undo` when the scope ends, however it ends.
template <class Undo>
class ScopeExit {
public:
    explicit ScopeExit(Undo undo) : m_undo(std::move(undo)) {}
    ~ScopeExit() { m_undo(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    Undo m_undo;
};

// Keys of the tree: the root, and the root key that is treated alike.
inline const QString RootKey = QStringLiteral("ServerRoot");
inline const QString DummyRootKey = QStringLiteral("DummyRoot");

inline bool isRootKey(const QString& key) { return key == RootKey || key == DummyRootKey; }
// Tested after the root keys, in this order.
inline bool isServerKey(const QString& key) { return key.contains(QLatin1String("Server")); }
inline bool isGroupKey(const QString& key) { return key.contains(QLatin1String("Group")); }

}  // namespace tagwell::xopc
