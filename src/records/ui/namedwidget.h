#pragma once

#include <QString>
#include <QWidget>

namespace q9::records::ui {

// A captioned child control with the object name the form's tests and
// translation find it by.
template <typename W>
W *named(QWidget *parent, const char *name, const QString &caption)
{
    auto *w = new W(caption, parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

} // namespace q9::records::ui
