#pragma once

#include <QDialog>

namespace q9::masterdata::ui {

// The search kind of the employees window: by badge or name, or by a finger
// on the USB reader. A kind that cannot run now is disabled.
class TfrmModoBusca : public QDialog
{
    Q_OBJECT
public:
    enum Modo { Cancelado, PorTexto, PorDigital };

    TfrmModoBusca(bool texto, bool digital, QWidget *parent = nullptr);

    Modo modo() const { return m_modo; }

private:
    Modo m_modo = Cancelado;
};

} // namespace q9::masterdata::ui
