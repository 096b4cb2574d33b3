#pragma once

#include <QString>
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

} // namespace q9::test
