/*
 * Maintains the employer list: a multi-select tree of number and legal name, with fields for the
 * selected employer. Selection changes call fillFields. fillFields copies the matching row from
 * m_rows, the last result of EmployerService::Carrega, into the fields, or clears them when
 * nothing matches. save sends the fields with the selected code to EmployerService::Salva and
 * reloads with the returned code selected; exclui removes every selected code after confirmation.
 * The person type radio buttons switch the document mask between CPF and CNPJ.
 */
#include "masterdata/ui/tfrmempresas.h"

#include "core/notifier.h"
#include "core/translate.h"
#include "masterdata/employeerules.h"
#include "masterdata/employerservice.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace q9::masterdata::ui {

using core::Translate;

namespace {
// In Qt input masks, 9 requires a digit and ";_" shows unfilled positions as underscores.
const char *const kCpfMask = "999.999.999-99;_";
const char *const kCnpjMask = "99.999.999/9999-99;_";
const char *const kCeiMask = "99.999.99999/99;_";
}

TfrmEmpresas::TfrmEmpresas(EmployerService &service, QWidget *parent) : QDialog(parent), m_service(service)
{
    setObjectName(QStringLiteral("frmEmpresas"));
    setWindowTitle(Translate(QStringLiteral("Empresas")));
    auto *layout = new QVBoxLayout(this);

    m_lvEmpresas = new QTreeWidget(this);
    m_lvEmpresas->setObjectName(QStringLiteral("lvEmpresas"));
    m_lvEmpresas->setHeaderLabels({Translate(QStringLiteral("Número")), Translate(QStringLiteral("Razão Social"))});
    m_lvEmpresas->setRootIsDecorated(false);
    m_lvEmpresas->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(m_lvEmpresas);

    auto *form = new QFormLayout;
    m_edtNumero = new QLineEdit(this);
    m_edtNumero->setObjectName(QStringLiteral("edtNumero"));
    m_edtNumero->setMaxLength(6);
    // Only up to six digits can be typed.
    m_edtNumero->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), this));
    m_edtRazao = new QLineEdit(this);
    m_edtRazao->setObjectName(QStringLiteral("edtRazao"));
    m_edtRazao->setMaxLength(kTamanhoRazaoSocial);
    m_rbFisica = new QRadioButton(Translate(QStringLiteral("Pessoa Física")), this);
    m_rbFisica->setObjectName(QStringLiteral("rbFisica"));
    m_rbJuridica = new QRadioButton(Translate(QStringLiteral("Pessoa Jurídica")), this);
    m_rbJuridica->setObjectName(QStringLiteral("rbJuridica"));
    auto *registro = new QGroupBox(Translate(QStringLiteral("Registro")), this);
    auto *registroLayout = new QHBoxLayout(registro);
    registroLayout->addWidget(m_rbFisica);
    registroLayout->addWidget(m_rbJuridica);
    m_lbDocumento = new QLabel(this);
    m_mskDocumento = new QLineEdit(this);
    m_mskDocumento->setObjectName(QStringLiteral("mskDocumento"));
    m_mskCei = new QLineEdit(this);
    m_mskCei->setObjectName(QStringLiteral("mskCei"));
    m_mskCei->setInputMask(QLatin1String(kCeiMask));
    form->addRow(Translate(QStringLiteral("Número")), m_edtNumero);
    form->addRow(Translate(QStringLiteral("Razão Social")), m_edtRazao);
    form->addRow(registro);
    form->addRow(m_lbDocumento, m_mskDocumento);
    form->addRow(QStringLiteral("CEI"), m_mskCei);
    layout->addLayout(form);

    auto *buttons = new QHBoxLayout;
    auto *btnNovo = new QPushButton(Translate(QStringLiteral("Novo")), this);
    btnNovo->setObjectName(QStringLiteral("btnNovo"));
    m_btnSalvar = new QPushButton(Translate(QStringLiteral("Salvar")), this);
    m_btnSalvar->setObjectName(QStringLiteral("btnSalvar"));
    m_btnExcluir = new QPushButton(Translate(QStringLiteral("Excluir")), this);
    m_btnExcluir->setObjectName(QStringLiteral("btnExcluir"));
    buttons->addWidget(btnNovo);
    buttons->addStretch();
    buttons->addWidget(m_btnSalvar);
    buttons->addWidget(m_btnExcluir);
    layout->addLayout(buttons);

    // The legal name takes the characters of an employee's name.
    connect(m_edtRazao, &QLineEdit::textEdited, this, [this](const QString &text) {
        const QString clean = FiltraTextoNome(text, kTamanhoRazaoSocial);
        if (clean != text)
            m_edtRazao->setText(clean);
    });
    connect(m_edtNumero, &QLineEdit::editingFinished, this, [this] {
        // On finishing an edit the number is left-padded with zeros to six characters, so "42"
        // becomes "000042".
        m_edtNumero->setText(m_edtNumero->text().rightJustified(6, QLatin1Char('0')));
    });
    // toggled fires for both buttons of the pair. Only the newly checked one reacts, so each
    // switch runs setTipo once and clears the document.
    connect(m_rbFisica, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            setTipo(PessoaFisica, true);
    });
    connect(m_rbJuridica, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            setTipo(PessoaJuridica, true);
    });
    connect(m_lvEmpresas, &QTreeWidget::itemSelectionChanged, this, &TfrmEmpresas::fillFields);
    connect(btnNovo, &QPushButton::clicked, this, &TfrmEmpresas::novo);
    connect(m_btnSalvar, &QPushButton::clicked, this, &TfrmEmpresas::save);
    connect(m_btnExcluir, &QPushButton::clicked, this, &TfrmEmpresas::exclui);
    // Delete on the list follows Excluir's enabled state, so it does nothing when no row with a
    // positive code is selected.
    auto *del = new QShortcut(QKeySequence::Delete, m_lvEmpresas);
    connect(del, &QShortcut::activated, this, [this] {
        if (m_btnExcluir->isEnabled())
            exclui();
    });

    m_rbFisica->setChecked(true);
    // Sets the label and mask directly, even if checking the radio button did not emit toggled.
    setTipo(PessoaFisica, true);
    reload();
}

void TfrmEmpresas::setTipo(int tipo, bool clearDocument)
{
    const bool cnpj = tipo == PessoaJuridica;
    // Brazilian document names read the same in every language.
    m_lbDocumento->setText(cnpj ? QStringLiteral("CNPJ") : QStringLiteral("CPF"));
    m_mskDocumento->setInputMask(QLatin1String(cnpj ? kCnpjMask : kCpfMask));
    if (clearDocument)
        m_mskDocumento->clear();
}

void TfrmEmpresas::reload(int selectCode)
{
    const auto rows = m_service.Carrega();
    // The list and m_rows are emptied before the result is checked. A failed load leaves both
    // empty, and fillFields clears the fields.
    m_lvEmpresas->clear();
    m_rows.clear();
    if (!rows) {
        fillFields();
        return;
    }
    m_rows = rows.value;
    QTreeWidgetItem *toSelect = nullptr;
    for (const TEmpresa &e : std::as_const(m_rows)) {
        auto *item = new QTreeWidgetItem(m_lvEmpresas, {e.Numero, e.Name});
        item->setData(0, Qt::UserRole, e.Code);
        // The first row is chosen unless a later row has selectCode. With codes 5, 7, 9 and
        // selectCode 7, 5 is taken and then replaced by 7; with selectCode 0, 5 stays.
        if (!toSelect || e.Code == selectCode)
            toSelect = item;
    }
    if (toSelect)
        m_lvEmpresas->setCurrentItem(toSelect);
    fillFields();
}

int TfrmEmpresas::selectedCode() const
{
    const QList<QTreeWidgetItem *> items = m_lvEmpresas->selectedItems();
    // Uses the first of selectedItems() and returns 0 when nothing is selected.
    return items.isEmpty() ? 0 : items.first()->data(0, Qt::UserRole).toInt();
}

QList<int> TfrmEmpresas::selectedCodes() const
{
    QList<int> codes;
    for (QTreeWidgetItem *item : m_lvEmpresas->selectedItems())
        codes.append(item->data(0, Qt::UserRole).toInt());
    return codes;
}

void TfrmEmpresas::fillFields()
{
    const int code = selectedCode();
    // Excluir is enabled only when the selected code is positive.
    m_btnExcluir->setEnabled(code > 0);
    for (const TEmpresa &e : std::as_const(m_rows)) {
        if (e.Code != code)
            continue;
        m_edtNumero->setText(e.Numero);
        m_edtRazao->setText(e.Name);
        // The type sets the mask, so it goes before the document.
        (e.TipoDoc == PessoaJuridica ? m_rbJuridica : m_rbFisica)->setChecked(true);
        // false keeps the text: the radio toggle already cleared the document, and the stored
        // document is written next.
        setTipo(e.TipoDoc, false);
        m_mskDocumento->setText(e.Documento);
        m_mskCei->setText(e.Cei);
        return;
    }
    // No matching row: every field is reset and the Física mask is applied to an empty document.
    m_edtNumero->clear();
    m_edtRazao->clear();
    m_rbFisica->setChecked(true);
    setTipo(PessoaFisica, true);
    m_mskCei->clear();
}

void TfrmEmpresas::novo()
{
    // Clearing the selection and current item makes selectedCode() return 0, so the next save
    // passes code 0.
    m_lvEmpresas->clearSelection();
    m_lvEmpresas->setCurrentItem(nullptr);
    fillFields();
    m_edtNumero->setFocus();
}

void TfrmEmpresas::save()
{
    // Salvar is disabled while the service call runs and is re-enabled afterwards, whatever the
    // result.
    m_btnSalvar->setEnabled(false);
    EmpresaInput input;
    input.numero = m_edtNumero->text();
    input.razaoSocial = m_edtRazao->text();
    input.tipoDoc = m_rbJuridica->isChecked() ? PessoaJuridica : PessoaFisica;
    input.documento = m_mskDocumento->text();
    input.cei = m_mskCei->text();
    const SaveOutcome out = m_service.Salva(selectedCode(), input);
    // On failure the service's warning is shown and the fields keep their text; on success the
    // list reloads with the saved code selected.
    if (!out.ok)
        core::fncMensagem(out.aviso, out.kind);
    else
        reload(out.code);
    m_btnSalvar->setEnabled(true);
}

void TfrmEmpresas::exclui()
{
    const QList<int> codes = selectedCodes();
    if (codes.isEmpty())
        return;
    // The box defaults to No, and any answer other than Yes cancels.
    if (core::fncMensagem(kConfirmaExcluir, core::BoxKind::WarningYesNoDefaultNo) != core::BoxButton::Yes)
        return;
    if (!m_service.Exclui(codes))
        core::fncMensagem(kFalhaExcluirEmpresa, core::BoxKind::ErrorOk);
    // Reloads even after a failed delete, so the list shows what the service still returns.
    reload();
}

} // namespace q9::masterdata::ui
