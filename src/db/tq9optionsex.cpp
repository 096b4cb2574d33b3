/*
 * Keeps five integer window sizes and last choices in a settings store under the "OptionsEx/"
 * group. The constructor loads them once and stores any missing key with its default. Each setter
 * changes one member and then rewrites all five keys and syncs.
 */
#include "db/tq9optionsex.h"

namespace q9::db {

namespace {
const QString kGroup = QStringLiteral("OptionsEx/");

// A missing key is written with the fallback before it is read, so after the constructor's sync
// the store holds every key; on a first run, for example, LeftBarWidth is stored as 113.
int readOrDefault(core::SettingsStore &store, const QString &name, int fallback)
{
    const QString key = kGroup + name;
    if (!store.contains(key))
        store.setValue(key, fallback);
    return store.integer(key, fallback);
}
} // namespace

TQ9OptionsEx::TQ9OptionsEx(core::SettingsStore store) : m_store(std::move(store))
{
    // The setters' minimum checks are not applied here, so a stored width below 113 is loaded as
    // it stands.
    m_leftBarWidth = readOrDefault(m_store, QStringLiteral("LeftBarWidth"), kMinLeftBarWidth);
    m_panelLogHeight = readOrDefault(m_store, QStringLiteral("PanelLogHeight"), kMinPanelLogHeight);
    m_listAccessHeight = readOrDefault(m_store, QStringLiteral("ListAccessHeight"), 184);
    m_msgEspecView = readOrDefault(m_store, QStringLiteral("MsgEspecView"), 0);
    m_lastIdxDigDontT = readOrDefault(m_store, QStringLiteral("LastIdxDigDontT"), 0);
    // Persists the defaults that readOrDefault wrote for missing keys.
    m_store.sync();
}

void TQ9OptionsEx::writeAll()
{
    // Each of the five keys is rewritten, not just the one that changed.
    m_store.setValue(kGroup + QStringLiteral("LeftBarWidth"), m_leftBarWidth);
    m_store.setValue(kGroup + QStringLiteral("PanelLogHeight"), m_panelLogHeight);
    m_store.setValue(kGroup + QStringLiteral("ListAccessHeight"), m_listAccessHeight);
    m_store.setValue(kGroup + QStringLiteral("MsgEspecView"), m_msgEspecView);
    m_store.setValue(kGroup + QStringLiteral("LastIdxDigDontT"), m_lastIdxDigDontT);
    m_store.sync();
}

void TQ9OptionsEx::SetLeftBarWidth(int value)
{
    // SetLeftBarWidth(100) returns without touching the member or the store, while 113 is
    // accepted.
    if (value < kMinLeftBarWidth)
        return;
    m_leftBarWidth = value;
    writeAll();
}

void TQ9OptionsEx::SetPanelLogHeight(int value)
{
    if (value < kMinPanelLogHeight)
        return;
    m_panelLogHeight = value;
    writeAll();
}

void TQ9OptionsEx::SetListAccessHeight(int value)
{
    // This setter and the two below take any value, with no lower bound.
    m_listAccessHeight = value;
    writeAll();
}

void TQ9OptionsEx::SetMsgEspecView(int value)
{
    m_msgEspecView = value;
    writeAll();
}

void TQ9OptionsEx::SetLastIdxDigDontT(int value)
{
    m_lastIdxDigDontT = value;
    writeAll();
}

} // namespace q9::db
