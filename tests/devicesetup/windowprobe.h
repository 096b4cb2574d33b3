#pragma once

#include "core/notifier.h"

#include <QStringList>
#include <QWidget>
#include <gtest/gtest.h>

namespace q9::test {

// A window's control by object name; a missing one fails the test.
template<typename W>
W *child(QWidget *w, const char *name)
{
    W *c = w->findChild<W *>(QString::fromLatin1(name));
    EXPECT_TRUE(c) << name;
    return c;
}

// The texts of the boxes a scripted notifier showed, in order.
inline QStringList boxTexts(const core::ScriptedNotifier &notifier)
{
    QStringList out;
    for (const auto &b : notifier.boxes())
        out << b.text;
    return out;
}

} // namespace q9::test
