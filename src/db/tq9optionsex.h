#pragma once

#include "core/settingsstore.h"

namespace q9::db {

// Per-user sizes and last choices of a few windows ("OptionsEx"). Missing values
// are written with their defaults on construction; every setter writes all five.
class TQ9OptionsEx
{
public:
    // The main window's left bar and log panel are never narrower or lower:
    // smaller sizes are refused (a never-shown panel reports such sizes).
    static constexpr int kMinLeftBarWidth = 113;
    static constexpr int kMinPanelLogHeight = 143;

    explicit TQ9OptionsEx(core::SettingsStore store = core::SettingsStore::user());

    int LeftBarWidth() const { return m_leftBarWidth; }
    int PanelLogHeight() const { return m_panelLogHeight; }
    int ListAccessHeight() const { return m_listAccessHeight; }
    int MsgEspecView() const { return m_msgEspecView; }
    int LastIdxDigDontT() const { return m_lastIdxDigDontT; }

    // Values below the minimum are ignored.
    void SetLeftBarWidth(int value);
    void SetPanelLogHeight(int value);
    void SetListAccessHeight(int value);
    void SetMsgEspecView(int value);
    void SetLastIdxDigDontT(int value);

private:
    void writeAll();

    core::SettingsStore m_store;
    int m_leftBarWidth = kMinLeftBarWidth;
    int m_panelLogHeight = kMinPanelLogHeight;
    int m_listAccessHeight = 184;
    int m_msgEspecView = 0;
    int m_lastIdxDigDontT = 0;
};

} // namespace q9::db
