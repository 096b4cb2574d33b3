/*
 * Builds the search-kind chooser: one button per kind, plus Cancelar, stacked vertically. Clicking
 * a kind stores it in m_modo and accepts the dialog; Cancelar or closing rejects it and leaves
 * m_modo at Cancelado.
 */
#include "masterdata/ui/tfrmmodobusca.h"

#include "core/translate.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace q9::masterdata::ui {

using core::Translate;

TfrmModoBusca::TfrmModoBusca(bool texto, bool digital, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmModoBusca"));
    setWindowTitle(Translate(QStringLiteral("Procurar")));
    auto *layout = new QVBoxLayout(this);
    // A kind that cannot run now gets a disabled button, so it cannot be chosen; modo is captured
    // by value for each button.
    const auto option = [&](const char *name, const QString &caption, bool enabled, Modo modo) {
        auto *button = new QPushButton(Translate(caption), this);
        button->setObjectName(QLatin1String(name));
        button->setEnabled(enabled);
        layout->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this, modo] {
            m_modo = modo;
            accept();
        });
    };
    option("btnTexto", QStringLiteral("Matrícula / Nome"), texto, PorTexto);
    option("btnDigital", QStringLiteral("Digital"), digital, PorDigital);
    auto *cancelar = new QPushButton(Translate(QStringLiteral("Cancelar")), this);
    cancelar->setObjectName(QStringLiteral("btnCancelar"));
    layout->addWidget(cancelar);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
}

} // namespace q9::masterdata::ui
