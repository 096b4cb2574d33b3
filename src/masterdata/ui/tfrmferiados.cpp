/*
 * Lists the holidays read through Feriados::lista and lets the user add one or change one in a
 * small date-and-text box. Each holiday is written through Feriados::grava, and the whole list is
 * read again afterwards. The tree's rows are built in the order of m_feriados, so a row index
 * picks the same holiday in both. The transfer buttons send or receive the list and then reload it
 * in the same way.
 */
#include "masterdata/ui/tfrmferiados.h"

#include "core/notifier.h"
#include "core/translate.h"
#include "masterdata/listexchange.h"

#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace q9::masterdata::ui {

using core::Translate;

TfrmFeriados::TfrmFeriados(DeviceListAccess access, int code, QWidget *parent) : DeviceListDialog(access, code, parent)
{
    setObjectName(QStringLiteral("frmFeriados"));
    setWindowTitle(Translate(QStringLiteral("Feriados")));
    auto *layout = new QVBoxLayout(this);
    m_lista = new QTreeWidget(this);
    m_lista->setObjectName(QStringLiteral("lvFeriados"));
    m_lista->setRootIsDecorated(false);
    m_lista->setHeaderLabels({Translate(QStringLiteral("Descrição")), Translate(QStringLiteral("Data"))});
    layout->addWidget(m_lista);
    auto *row = new QHBoxLayout;
    adicionaBotao(row, Translate(QStringLiteral("Novo")), "btnNovo", [this] { novo(); });
    adicionaBotao(row, Translate(QStringLiteral("Alterar")), "btnAlterar", [this] { altera(); });
    connect(m_lista, &QTreeWidget::itemDoubleClicked, this, &TfrmFeriados::altera);
    adicionaTransferencias(row, QString(), &Feriados::envia, QString(), &Feriados::recebe,
                           [this] { carrega(); });
    row->addStretch();
    layout->addLayout(row);
    // m_status belongs to DeviceListDialog; the list is read once here, after the layout holds
    // every widget.
    layout->addWidget(m_status);
    carrega();
}

void TfrmFeriados::carrega()
{
    // The tree is rebuilt from scratch on each call, so a write, a receive or an edit never
    // patches single rows; the date shows day and month only, e.g. 25/12.
    const auto r = Feriados::lista(m_access.dm);
    m_feriados = r.value;
    m_lista->clear();
    for (const TFeriado &f : std::as_const(m_feriados))
        m_lista->addTopLevelItem(new QTreeWidgetItem({f.descricao, f.data.toString(QStringLiteral("dd/MM"))}));
    // While ocupado() is true the status line keeps its current text instead of the count.
    if (!ocupado())
        status(core::TranslateFill(QStringLiteral("%d Feriados"), {QString::number(m_feriados.size())}));
}

// Runs modally; data and descricao are both the starting values and the results, and they change
// only on OK, so a cancel leaves the caller's values untouched.
bool TfrmFeriados::pedeFeriado(QWidget *parent, const QString &titulo, QDate &data, QString &descricao)
{
    QDialog box(parent);
    box.setObjectName(QStringLiteral("frmNovoFeriado"));
    box.setWindowTitle(titulo);
    auto *form = new QFormLayout(&box);
    form->addRow(new QLabel(Translate(QStringLiteral("Selecione a data e escreva a descrição")), &box));
    auto *date = new QDateEdit(data, &box);
    date->setObjectName(QStringLiteral("edtData"));
    date->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    auto *text = new QLineEdit(descricao, &box);
    text->setObjectName(QStringLiteral("edtDescricao"));
    form->addRow(date);
    form->addRow(text);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &box);
    connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
    form->addRow(buttons);
    if (box.exec() != QDialog::Accepted)
        return false;
    data = date->date();
    descricao = text->text();
    return true;
}

void TfrmFeriados::novo()
{
    // A new holiday starts on today's date with an empty description and is written with code 0,
    // whereas altera passes the stored holiday's code.
    QDate data = QDate::currentDate();
    QString descricao;
    if (pedeFeriado(this, Translate(QStringLiteral("Novo feriado")), data, descricao))
        grava(0, data, descricao);
}

void TfrmFeriados::altera()
{
    // The current row indexes m_feriados directly; with no current item the index is -1 and
    // nothing happens.
    const int row = m_lista->indexOfTopLevelItem(m_lista->currentItem());
    if (row < 0 || row >= m_feriados.size())
        return;
    const TFeriado f = m_feriados.at(row);
    // Shown in a leap year, so 29 February stays editable.
    QDate data = f.data;
    QString descricao = f.descricao;
    if (pedeFeriado(this, Translate(QStringLiteral("Alterando feriado")), data, descricao))
        grava(f.code, data, descricao);
}

void TfrmFeriados::grava(int code, const QDate &data, const QString &descricao)
{
    // A duplicate gets its own warning and a failure goes to avisaFalha; the list is read again in
    // every case, including success.
    switch (Feriados::grava(m_access.dm, code, data, descricao)) {
    case Feriados::Gravacao::Duplicado: core::fncMensagem(kFeriadoDuplicado, core::BoxKind::WarningOk); break;
    case Feriados::Gravacao::Falha: avisaFalha(false); break;
    default: break;
    }
    carrega();
}

void TfrmFeriados::executa(DeviceListAccess access, int code, QWidget *parent)
{
    // Opens the window through the base's abre template with the same access and device code.
    abre<TfrmFeriados>(access, code, parent);
}

} // namespace q9::masterdata::ui
