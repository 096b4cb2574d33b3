/*
 * Builds the security-code editor: an optional three-digit edit box, a multi-selection list and
 * the Adicionar and Remover buttons, all over one ListaCodigos held by value. Every change goes
 * through that list, by adiciona or remove, and then refresh rebuilds the list widget from it and
 * recomputes both buttons, so the widget shows nothing the list lacks. The Entrada mode decides
 * where new codes come from and whether out-of-range codes and empty selections get a message box.
 */
#include "devicesetup/ui/codigosview.h"

#include "core/notifier.h"
#include "core/translate.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace q9::devicesetup::ui {

CodigosView::CodigosView(Entrada entrada, QWidget *parent) : QWidget(parent), m_entrada(entrada)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (entrada == Entrada::CaixaDeTexto) {
        m_edit = new QLineEdit(this);
        m_edit->setObjectName(QStringLiteral("edCodigo"));
        m_edit->setMaxLength(3);
        // The validator only limits the text to three digits, so a value such as 999 still gets
        // through here; whether it fits is decided by ListaCodigos::adiciona, which answers
        // ForaDaFaixa.
        m_edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), m_edit));
        layout->addWidget(m_edit);
    }
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("lvCodigos"));
    // Extended selection lets one Remover click take several codes at once.
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(m_list);
    auto *buttons = new QHBoxLayout;
    m_adicionar = new QPushButton(core::Translate(QStringLiteral("Adicionar")), this);
    m_adicionar->setObjectName(QStringLiteral("btnAdicionar"));
    m_adicionar->setToolTip(core::Translate(QStringLiteral("São suportados até 10 códigos de segurança")));
    m_remover = new QPushButton(core::Translate(QStringLiteral("Remover")), this);
    m_remover->setObjectName(QStringLiteral("btnRemover"));
    buttons->addWidget(m_adicionar);
    buttons->addWidget(m_remover);
    layout->addLayout(buttons);

    connect(m_adicionar, &QPushButton::clicked, this, [this] {
        if (m_edit) {
            adiciona(m_edit->text());
            // The box is cleared whatever adiciona returned, so a refused code has to be typed
            // again.
            m_edit->clear();
        } else {
            // A cancelled box adds nothing.
            adiciona(core::Notifier::instance()
                         .input(QStringLiteral("Código de segurança"), QStringLiteral("Digite o código até 255"), {})
                         .value_or(QString()));
        }
    });
    connect(m_remover, &QPushButton::clicked, this, &CodigosView::remove);
    connect(m_list, &QListWidget::itemSelectionChanged, this, &CodigosView::updateButtons);
    refresh();
}

void CodigosView::setLista(const ListaCodigos &lista)
{
    m_lista = lista;
    refresh();
}

void CodigosView::adiciona(const QString &texto)
{
    // Only Duplicado and ForaDaFaixa are reported, and ForaDaFaixa only in edit-box mode; any
    // other result is silent. refresh runs in every case, so the list and the Adicionar button
    // follow m_lista.
    switch (m_lista.adiciona(texto)) {
    case ListaCodigos::Resultado::Duplicado: core::fncMensagem(kFacilityExiste, core::BoxKind::WarningOk); break;
    case ListaCodigos::Resultado::ForaDaFaixa:
        if (m_entrada == Entrada::CaixaDeTexto)
            core::fncMensagem(kCodigoEntre0e255, core::BoxKind::WarningOk);
        break;
    default: break;
    }
    refresh();
}

void CodigosView::remove()
{
    const QList<QListWidgetItem *> selected = m_list->selectedItems();
    if (selected.isEmpty()) {
        if (m_entrada == Entrada::CaixaDeTexto)
            core::fncMensagem(kSelecioneItem, core::BoxKind::WarningOk);
        return;
    }
    QStringList codigos;
    for (const QListWidgetItem *item : selected)
        codigos << item->text();
    // Codes are collected as the item texts, so remove depends on the list showing exactly the
    // strings that m_lista.codigos() returned.
    m_lista.remove(codigos);
    refresh();
}

void CodigosView::refresh()
{
    // Clearing also drops the selection, so after any add or remove nothing is selected and, in
    // Pergunta mode, Remover is disabled again by updateButtons.
    m_list->clear();
    m_list->addItems(m_lista.codigos());
    updateButtons();
}

void CodigosView::updateButtons()
{
    // podeAdicionar alone decides whether Adicionar is usable; this runs after every change
    // because refresh calls it.
    m_adicionar->setEnabled(m_lista.podeAdicionar());
    // The IP-device window explains an empty selection; the controller's disables the button.
    m_remover->setEnabled(m_entrada == Entrada::CaixaDeTexto || !m_list->selectedItems().isEmpty());
}

} // namespace q9::devicesetup::ui
