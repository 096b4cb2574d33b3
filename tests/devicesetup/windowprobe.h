#pragma once

#include "childwidget.h"
#include "core/notifier.h"

#include <QStringList>
#include <QWidget>
#include <gtest/gtest.h>

namespace q9::test {

// The texts of the boxes a scripted notifier showed, in order.
inline QStringList boxTexts(const core::ScriptedNotifier &notifier)
{
    QStringList out;
    for (const auto &b : notifier.boxes())
        out << b.text;
    return out;
}

} // namespace q9::test
