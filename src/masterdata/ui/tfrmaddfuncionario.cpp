/*
 * Adds one employee, edits one, or edits several at once, depending on editMode() and multiEdit().
 * The constructor builds the main fields and four tabs, loads the company and schedule choices,
 * and then either fills the form from the stored employee or clears it. Each user edit calls mark,
 * which records the field in m_changed and colours the control. save builds a TFuncionario from
 * the controls and passes it to EmployeeService, together with m_changed when editing. In edit
 * mode, references, fingerprints and photos are written to the store as soon as they change.
 * m_loading keeps filling by code from counting as an edit.
 */
#include "masterdata/ui/tfrmaddfuncionario.h"

#include "biometrics/biometrictexts.h"
#include "biometrics/photostore.h"
#include "biometrics/readerenrolment.h"
#include "biometrics/templaterepository.h"
#include "biometrics/ui/tfrmcadfoto.h"
#include "biometrics/ui/tfrmcadsuprema.h"
#include "core/errorlog.h"
#include "core/notifier.h"
#include "core/translate.h"
#include "db/tq9options.h"
#include "masterdata/documentrules.h"
#include "masterdata/employeerules.h"
#include "masterdata/employeeservice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>

namespace q9::masterdata::ui {

using core::Translate;

namespace {

const QString kDesabilitado = QStringLiteral("Campo desabilitado para edição");
const QString kSemHorario = QStringLiteral("-- Sem Horário --");
const QString kSemEscala = QStringLiteral("-- Sem Escala --");
const QString kSemEmpresa = QStringLiteral("-- Sem Empresa --");
const QString kHabilite = QStringLiteral(
    "Habilite o recurso de \"%s\" no equipamento e envie a lista de acesso para manter a segurança do sistema.");
// In this input mask, '9' is a required digit and ";_" makes the underscore the blank character;
// digits() later strips the dots, slash and blanks.
const char *const kPisMask = "9999.99999.99/9;_";

// Field colours: yellow while focused, sky blue once changed, light red for an invalid PIS.
const QString kFocused = QStringLiteral("background-color: #ffff00;");
const QString kModified = QStringLiteral("background-color: #a6caf0;");
const QString kInvalid = QStringLiteral("background-color: rgb(255, 119, 119);");
// Dynamic property set by mark; eventFilter reads it to bring back the sky-blue colour when focus
// leaves.
const char *const kModifiedProperty = "q9Modified";

// Keeps only digit characters. For example, "0123.45678.90/1" gives "012345678901", and text with
// no digits gives an empty string.
QString digits(const QString &text)
{
    QString d;
    for (QChar c : text) {
        if (c.isDigit())
            d.append(c);
    }
    return d;
}

void padOnLeave(QLineEdit *edit)
{
    // Only a non-empty, enabled field is rewritten through NormalizaMatricula when it is left, so
    // disabled fields in multi-edit keep their notice text.
    QObject::connect(edit, &QLineEdit::editingFinished, edit, [edit] {
        if (!edit->text().trimmed().isEmpty() && edit->isEnabled())
            edit->setText(NormalizaMatricula(edit->text()));
    });
}

} // namespace

TfrmAddFuncionario::TfrmAddFuncionario(EmployeeService &service, biometrics::PhotoStore &photos,
                                       biometrics::CameraFactory cameras, const QStringList &matriculas,
                                       const QString &grupo, QWidget *parent)
    : QDialog(parent), m_service(service), m_photos(photos), m_cameras(std::move(cameras)), m_matriculas(matriculas),
      m_grupo(grupo)
{
    setObjectName(QStringLiteral("frmAddFuncionario"));
    setWindowTitle(Translate(editMode() ? QStringLiteral("Alterando funcionário") : QStringLiteral("Novo funcionário")));
    auto *layout = new QVBoxLayout(this);
    auto *top = new QWidget(this);
    buildMain(top);
    layout->addWidget(top);
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("pgFuncionario"));
    m_pages->addTab(buildAcesso(), Translate(QStringLiteral("Acesso")));
    m_tabReferencias = buildReferencias();
    m_pages->addTab(m_tabReferencias, Translate(QStringLiteral("Ref. Auxiliares")));
    m_tabDigitais = buildDigitais();
    m_pages->addTab(m_tabDigitais, Translate(QStringLiteral("Digitais")));
    m_tabFotos = buildFotos();
    m_pages->addTab(m_tabFotos, Translate(QStringLiteral("Fotos")));
    layout->addWidget(m_pages);

    auto *bottom = new QHBoxLayout;
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lbStatus"));
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("pbAtualizacao"));
    m_progress->hide();
    m_btnSalvar = new QPushButton(Translate(editMode() ? QStringLiteral("Salvar") : QStringLiteral("Adicionar")), this);
    m_btnSalvar->setObjectName(QStringLiteral("btnSalvar"));
    auto *fechar = new QPushButton(Translate(QStringLiteral("Fechar")), this);
    fechar->setObjectName(QStringLiteral("btnFechar"));
    bottom->addWidget(m_status, 1);
    bottom->addWidget(m_progress);
    bottom->addWidget(m_btnSalvar);
    bottom->addWidget(fechar);
    layout->addLayout(bottom);
    connect(m_btnSalvar, &QPushButton::clicked, this, &TfrmAddFuncionario::save);
    connect(fechar, &QPushButton::clicked, this, &QDialog::reject);
    // Moving to the references tab shows an info balloon, and each visit to the fingerprints tab
    // reloads the fingerprint list.
    connect(m_pages, &QTabWidget::currentChanged, this, [this](int index) {
        QWidget *page = m_pages->widget(index);
        if (page == m_tabReferencias)
            core::Notifier::instance().balloon(windowTitle(),
                QStringLiteral("Sistema de referência é suportado apenas por equipamentos Tarvik 6."),
                core::BalloonKind::Info, 5);
        else if (page == m_tabDigitais)
            carregaDigitais();
    });

    // Choices are loaded before loadEmployee, because loadEmployee selects combo entries by their
    // stored data.
    loadChoices();
    // Fingerprints and photos belong to one stored employee.
    m_pages->setTabVisible(m_pages->indexOf(m_tabDigitais), editMode() && !multiEdit());
    m_pages->setTabVisible(m_pages->indexOf(m_tabFotos), editMode() && !multiEdit());
    // References also belong to one employee, so multi-edit hides that tab too.
    m_pages->setTabVisible(m_pages->indexOf(m_tabReferencias), !multiEdit());
    // Badge and PIS identify the stored employee, so they cannot be changed in edit mode.
    if (editMode()) {
        m_edtMatricula->setEnabled(false);
        m_mskPis->setEnabled(false);
    }
    if (multiEdit()) {
        for (QLineEdit *e : {m_edtMatricula, m_edtNome, m_edtDescripto}) {
            e->setEnabled(false);
            e->setText(Translate(kDesabilitado));
        }
        // The PIS mask is removed first; otherwise the mask would reject the letters of the notice
        // text.
        m_mskPis->setInputMask({});
        m_mskPis->setText(Translate(kDesabilitado));
    } else if (editMode()) {
        loadEmployee();
    } else {
        clearForm();
    }
    updateButtons();
}

void TfrmAddFuncionario::buildMain(QWidget *page)
{
    auto *form = new QFormLayout(page);
    // Badge-like fields accept digits only (the pattern allows up to 20) and are normalised when
    // left.
    const auto badgeEdit = [page](const char *name) {
        auto *e = new QLineEdit(page);
        e->setObjectName(QLatin1String(name));
        e->setMaxLength(kTamanhoMatricula);
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,20}")), e));
        padOnLeave(e);
        return e;
    };
    m_edtMatricula = badgeEdit("edtMatricula");
    m_edtDescripto = badgeEdit("edtDescripto");
    m_edtNome = new QLineEdit(page);
    m_edtNome->setObjectName(QStringLiteral("edtNome"));
    m_edtNome->setMaxLength(kTamanhoNome);
    m_mskPis = new QLineEdit(page);
    m_mskPis->setObjectName(QStringLiteral("mskPis"));
    m_mskPis->setInputMask(QLatin1String(kPisMask));
    m_cbxEmpresa = new QComboBox(page);
    m_cbxEmpresa->setObjectName(QStringLiteral("cbxEmpresa"));
    m_cbxTipo = new QComboBox(page);
    m_cbxTipo->setObjectName(QStringLiteral("cbxTipo"));
    m_cbxTipo->addItems({Translate(QStringLiteral("Normal")), Translate(QStringLiteral("Master")),
                         Translate(QStringLiteral("Visitante"))});
    m_cbxEstado = new QComboBox(page);
    m_cbxEstado->setObjectName(QStringLiteral("cbxEstado"));
    m_cbxEstado->addItems({Translate(QStringLiteral("Fora")), Translate(QStringLiteral("Dentro"))});
    m_lbAlertaMaster = new QLabel(page);
    m_lbAlertaMaster->setObjectName(QStringLiteral("lbAlertaMaster"));
    m_lbAlertaMaster->hide();
    form->addRow(Translate(QStringLiteral("Matrícula")), m_edtMatricula);
    form->addRow(Translate(QStringLiteral("Matrícula para descriptografia")), m_edtDescripto);
    form->addRow(Translate(QStringLiteral("Nome")), m_edtNome);
    form->addRow(QStringLiteral("PIS"), m_mskPis);
    form->addRow(Translate(QStringLiteral("Empresa")), m_cbxEmpresa);
    form->addRow(Translate(QStringLiteral("Tipo")), m_cbxTipo);
    form->addRow(Translate(QStringLiteral("Estado")), m_cbxEstado);
    form->addRow(m_lbAlertaMaster);

    // The name keeps allowed characters and single spaces as it is typed.
    connect(m_edtNome, &QLineEdit::textEdited, this, [this](const QString &text) {
        const QString clean = LimpaNome(text);
        if (clean != text) {
            // The cursor is moved back by the number of removed characters. For example, if
            // cleaning drops two characters, the cursor moves two places left and stays after the
            // same character the user typed.
            const int pos = m_edtNome->cursorPosition() - int(text.size() - clean.size());
            m_edtNome->setText(clean);
            m_edtNome->setCursorPosition(qMax(0, pos));
        }
    });
    connect(m_mskPis, &QLineEdit::editingFinished, this, &TfrmAddFuncionario::checkPisField);
    connect(m_edtMatricula, &QLineEdit::textChanged, this, &TfrmAddFuncionario::updateButtons);
    connect(m_cbxTipo, &QComboBox::currentIndexChanged, this, [this] {
        // Visitors cannot use the first relay; fromControls leaves out disabled relays, so a check
        // left on it is ignored.
        m_chkRele[0]->setEnabled(m_cbxTipo->currentIndex() != UsuarioVisitante);
    });
    // Only these three line edits get focus colouring through eventFilter.
    watch(m_edtDescripto);
    watch(m_edtNome);
    watch(m_mskPis);
    // textEdited and activated fire only on user action, not on setText or setCurrentIndex from
    // code, so loading alone does not mark these fields.
    connect(m_edtDescripto, &QLineEdit::textEdited, this, [this] { mark(Campo::Descripto, m_edtDescripto); });
    connect(m_edtNome, &QLineEdit::textEdited, this, [this] { mark(Campo::Nome, m_edtNome); });
    connect(m_mskPis, &QLineEdit::textEdited, this, [this] { mark(Campo::Pis, m_mskPis); });
    connect(m_cbxEmpresa, &QComboBox::activated, this, [this] { mark(Campo::Empresa, m_cbxEmpresa); });
    connect(m_cbxTipo, &QComboBox::activated, this, [this] { mark(Campo::Tipo, m_cbxTipo); });
    connect(m_cbxEstado, &QComboBox::activated, this, [this] { mark(Campo::Dentro, m_cbxEstado); });
}

QWidget *TfrmAddFuncionario::buildAcesso()
{
    auto *page = new QWidget(this);
    auto *form = new QFormLayout(page);
    m_cbxAcesso = new QComboBox(page);
    m_cbxAcesso->setObjectName(QStringLiteral("cbxAcesso"));
    m_cbxAcesso->addItems({Translate(QStringLiteral("Liberado")), Translate(QStringLiteral("Bloqueado")),
                           Translate(QStringLiteral("Horário")), Translate(QStringLiteral("Escala"))});
    m_cbxHorario = new QComboBox(page);
    m_cbxHorario->setObjectName(QStringLiteral("cbxHorario"));
    m_chkBloqueio = new QCheckBox(Translate(QStringLiteral("Período de bloqueio")), page);
    m_chkBloqueio->setObjectName(QStringLiteral("chkBloqueio"));
    m_dtBloqIni = new QDateEdit(page);
    m_dtBloqIni->setObjectName(QStringLiteral("dtBloqIni"));
    m_dtBloqIni->setCalendarPopup(true);
    m_dtBloqFim = new QDateEdit(page);
    m_dtBloqFim->setObjectName(QStringLiteral("dtBloqFim"));
    m_dtBloqFim->setCalendarPopup(true);
    auto *reles = new QHBoxLayout;
    const QString releCaptions[3] = {Translate(QStringLiteral("Rele1")), Translate(QStringLiteral("Rele2")),
                                     Translate(QStringLiteral("Rele3"))};
    // The relays are created in order, so m_chkRele[i] is relay i+1, which matches the digits
    // stored in Reles.
    for (int i = 0; i < 3; ++i) {
        m_chkRele[i] = new QCheckBox(releCaptions[i], page);
        m_chkRele[i]->setObjectName(QStringLiteral("chkRele%1").arg(i + 1));
        reles->addWidget(m_chkRele[i]);
        connect(m_chkRele[i], &QCheckBox::clicked, this, [this, i] { mark(Campo::Reles, m_chkRele[i]); });
    }
    m_dtUltimo = new QDateTimeEdit(page);
    m_dtUltimo->setObjectName(QStringLiteral("dtUltimoAcesso"));
    m_dtUltimo->setDisplayFormat(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    form->addRow(Translate(QStringLiteral("Acesso")), m_cbxAcesso);
    form->addRow(Translate(QStringLiteral("Horário")), m_cbxHorario);
    form->addRow(m_chkBloqueio);
    form->addRow(Translate(QStringLiteral("Início")), m_dtBloqIni);
    form->addRow(Translate(QStringLiteral("Fim")), m_dtBloqFim);
    form->addRow(reles);
    form->addRow(Translate(QStringLiteral("Último Acesso")), m_dtUltimo);

    // Changing the access kind refills the schedule list before marking, since the choices differ
    // between schedule and scale.
    connect(m_cbxAcesso, &QComboBox::activated, this, [this] {
        fillSchedules();
        mark(Campo::Acesso, m_cbxAcesso);
    });
    connect(m_cbxHorario, &QComboBox::activated, this, [this] { mark(Campo::Horario, m_cbxHorario); });
    // Save depends on a schedule being picked, so the button state follows the schedule index.
    connect(m_cbxHorario, &QComboBox::currentIndexChanged, this, &TfrmAddFuncionario::updateButtons);
    connect(m_chkBloqueio, &QCheckBox::clicked, this, [this] { mark(Campo::Bloqueio, m_chkBloqueio); });
    connect(m_dtBloqIni, &QDateEdit::userDateChanged, this, [this] { mark(Campo::DatasBloqueio, m_dtBloqIni); });
    connect(m_dtBloqFim, &QDateEdit::userDateChanged, this, [this] { mark(Campo::DatasBloqueio, m_dtBloqFim); });
    // dateTimeChanged also fires when the value is set by code; mark ignores those calls while
    // m_loading is set.
    connect(m_dtUltimo, &QDateTimeEdit::dateTimeChanged, this, [this] { mark(Campo::UltimoAcesso, m_dtUltimo); });
    return page;
}

QWidget *TfrmAddFuncionario::buildReferencias()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    auto *row = new QHBoxLayout;
    m_edtReferencia = new QLineEdit(page);
    m_edtReferencia->setObjectName(QStringLiteral("edtReferencia"));
    m_edtReferencia->setMaxLength(kTamanhoMatricula);
    m_edtReferencia->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,20}")), m_edtReferencia));
    padOnLeave(m_edtReferencia);
    auto *add = new QPushButton(Translate(QStringLiteral("Adicionar")), page);
    add->setObjectName(QStringLiteral("btnAdicionarRef"));
    auto *remove = new QPushButton(Translate(QStringLiteral("Remover")), page);
    remove->setObjectName(QStringLiteral("btnRemoverRef"));
    row->addWidget(m_edtReferencia);
    row->addWidget(add);
    row->addWidget(remove);
    m_lstReferencias = new QListWidget(page);
    m_lstReferencias->setObjectName(QStringLiteral("lstReferencias"));
    m_lstReferencias->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addLayout(row);
    layout->addWidget(m_lstReferencias);
    connect(add, &QPushButton::clicked, this, &TfrmAddFuncionario::adicionaReferencia);
    connect(remove, &QPushButton::clicked, this, &TfrmAddFuncionario::removeReferencia);
    return page;
}

QWidget *TfrmAddFuncionario::buildDigitais()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    m_lstDigitais = new QListWidget(page);
    m_lstDigitais->setObjectName(QStringLiteral("lstDigitais"));
    m_lstDigitais->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto *buttons = new QHBoxLayout;
    m_btnCadastrarDigital = new QPushButton(Translate(QStringLiteral("Cadastrar")), page);
    m_btnCadastrarDigital->setObjectName(QStringLiteral("btnCadastrarDigital"));
    auto *excluir = new QPushButton(Translate(QStringLiteral("Excluir")), page);
    excluir->setObjectName(QStringLiteral("btnExcluirDigitais"));
    buttons->addWidget(m_btnCadastrarDigital);
    buttons->addWidget(excluir);
    layout->addWidget(m_lstDigitais);
    layout->addLayout(buttons);
    connect(m_btnCadastrarDigital, &QPushButton::clicked, this, &TfrmAddFuncionario::cadastraDigital);
    connect(excluir, &QPushButton::clicked, this, &TfrmAddFuncionario::excluiDigitais);
    auto *del = new QShortcut(QKeySequence::Delete, m_lstDigitais);
    connect(del, &QShortcut::activated, this, &TfrmAddFuncionario::excluiDigitais);
    return page;
}

QWidget *TfrmAddFuncionario::buildFotos()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    m_lstFotos = new QListWidget(page);
    m_lstFotos->setObjectName(QStringLiteral("lstFotos"));
    m_lstFotos->setViewMode(QListView::IconMode);
    m_lstFotos->setIconSize(QSize(96, 72));
    m_lstFotos->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto *buttons = new QHBoxLayout;
    auto *cadastrar = new QPushButton(Translate(QStringLiteral("Cadastrar")), page);
    cadastrar->setObjectName(QStringLiteral("btnCadastrarFoto"));
    m_btnExcluirFotos = new QPushButton(Translate(QStringLiteral("Excluir")), page);
    m_btnExcluirFotos->setObjectName(QStringLiteral("btnExcluirFotos"));
    m_btnExcluirFotos->setEnabled(false);
    buttons->addWidget(cadastrar);
    buttons->addWidget(m_btnExcluirFotos);
    layout->addWidget(m_lstFotos);
    layout->addLayout(buttons);
    connect(cadastrar, &QPushButton::clicked, this, [this] {
        biometrics::ui::TfrmCadFoto dialog(m_photos, m_cameras, m_code, {}, this);
        dialog.exec();
        carregaFotos();
    });
    connect(m_lstFotos, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        biometrics::ui::TfrmCadFoto dialog(m_photos, m_cameras, m_code, item->data(Qt::UserRole + 1).toString(), this);
        dialog.exec();
    });
    connect(m_lstFotos, &QListWidget::itemSelectionChanged, this,
            [this] { m_btnExcluirFotos->setEnabled(!m_lstFotos->selectedItems().isEmpty()); });
    connect(m_btnExcluirFotos, &QPushButton::clicked, this, &TfrmAddFuncionario::excluiFotos);
    auto *del = new QShortcut(QKeySequence::Delete, m_lstFotos);
    connect(del, &QShortcut::activated, this, [this] {
        if (m_btnExcluirFotos->isEnabled())
            excluiFotos();
    });
    return page;
}

void TfrmAddFuncionario::watch(QWidget *control)
{
    control->installEventFilter(this);
}

bool TfrmAddFuncionario::eventFilter(QObject *watched, QEvent *event)
{
    // Focus in colours the control yellow. Focus out restores sky blue if the control was marked,
    // otherwise no colour. A PIS already coloured invalid keeps that colour until checkPisField
    // clears it. The event is always passed on to the base filter.
    auto *w = qobject_cast<QWidget *>(watched);
    if (w && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        const bool invalid = w == m_mskPis && w->styleSheet() == kInvalid;
        if (!invalid) {
            if (event->type() == QEvent::FocusIn)
                w->setStyleSheet(kFocused);
            else
                w->setStyleSheet(w->property(kModifiedProperty).toBool() ? kModified : QString());
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmAddFuncionario::mark(Campo campo, QWidget *control)
{
    // Filling by code sets m_loading, so nothing done then counts as a user change.
    if (m_loading)
        return;
    m_changed |= campo;
    control->setProperty(kModifiedProperty, true);
    // A focused control keeps the yellow colour; eventFilter applies the modified colour when
    // focus leaves.
    if (!control->hasFocus())
        control->setStyleSheet(kModified);
    updateButtons();
}

bool TfrmAddFuncionario::checkPisField()
{
    const QString d = digits(m_mskPis->text());
    // Only a PIS whose first digit is '0' goes through fncValidaPIS. An empty PIS, or one starting
    // with any other digit, returns true without a check.
    if (d.isEmpty() || d.at(0) != QLatin1Char('0'))
        return true;
    const bool ok = fncValidaPIS(d);
    // The result also sets or clears the invalid colour, which save tests as well.
    m_mskPis->setStyleSheet(ok ? QString() : kInvalid);
    return ok;
}

void TfrmAddFuncionario::loadChoices()
{
    m_cbxEmpresa->clear();
    // Entry 0, with data 0, stands for no company.
    m_cbxEmpresa->addItem(Translate(kSemEmpresa), 0);
    const auto empresas = m_service.Empresas();
    for (const Escolha &e : empresas.value)
        m_cbxEmpresa->addItem(e.Texto, e.Code);
    // A new employee starts in the company whose text equals m_grupo, if there is one.
    if (!editMode() && !m_grupo.isEmpty()) {
        const int i = m_cbxEmpresa->findText(m_grupo);
        if (i >= 0)
            m_cbxEmpresa->setCurrentIndex(i);
    }
    fillSchedules();
}

void TfrmAddFuncionario::fillSchedules()
{
    const int acesso = AcessoDoIndice(m_cbxAcesso->currentIndex());
    m_cbxHorario->clear();
    const bool horario = acesso == AcessoHorario;
    const bool escala = acesso == AcessoEscala;
    // Only the schedule and scale access kinds use this list; for the others it stays empty and
    // disabled, so currentData later gives 0 for Horario.
    m_cbxHorario->setEnabled(horario || escala);
    if (!horario && !escala)
        return;
    // Entry 0, with data 0, is the none choice, and updateButtons requires an index above it.
    m_cbxHorario->addItem(Translate(horario ? kSemHorario : kSemEscala), 0);
    const auto rows = horario ? m_service.Horarios() : m_service.Escalas();
    for (const Escolha &e : rows.value)
        m_cbxHorario->addItem(e.Texto, e.Code);
}

void TfrmAddFuncionario::loadEmployee()
{
    // Only the first badge is loaded; the constructor calls this method only outside multi-edit.
    const auto loaded = m_service.Carrega(m_matriculas.first());
    // Not found with ok set means no message is shown and the form stays as built.
    if (!loaded.found) {
        if (!loaded.ok)
            core::showMessage(Translate(kProblemasBanco) + loaded.error, core::BoxKind::ErrorOk);
        return;
    }
    m_loading = true;
    const TFuncionario &f = loaded.value;
    m_code = f.Code;
    m_edtMatricula->setText(f.Matricula);
    m_edtDescripto->setText(f.Descripto);
    m_edtNome->setText(f.Nome);
    m_mskPis->setText(MascaraPis(f.Pis));
    // An unknown company or schedule falls back to entry 0, and Tipo is clamped to the three
    // types.
    m_cbxEmpresa->setCurrentIndex(qMax(0, m_cbxEmpresa->findData(f.Empresa)));
    m_cbxTipo->setCurrentIndex(qBound(0, f.Tipo, 2));
    m_cbxEstado->setCurrentIndex(f.Dentro ? 1 : 0);
    m_cbxAcesso->setCurrentIndex(IndiceDoAcesso(f.Acesso));
    // The list is refilled after the access kind is set, so the stored schedule code is searched
    // in the matching list.
    fillSchedules();
    m_cbxHorario->setCurrentIndex(qMax(0, m_cbxHorario->findData(f.Horario)));
    m_chkBloqueio->setChecked(f.Bloqueio);
    // An older stored start date lowers the minimum so setDate does not clamp it. An end date not
    // after the start becomes the day after the start: start day D and end day D give D+1.
    if (f.BloqIni.isValid()) {
        if (f.BloqIni < m_dtBloqIni->minimumDate())
            m_dtBloqIni->setMinimumDate(f.BloqIni);
        m_dtBloqIni->setDate(f.BloqIni);
        m_dtBloqFim->setDate(f.BloqFim > f.BloqIni ? f.BloqFim : f.BloqIni.addDays(1));
    }
    for (int i = 0; i < 3; ++i)
        m_chkRele[i]->setChecked(f.Reles.contains(QString::number(i + 1)));
    if (f.UltimoAcesso.isValid())
        m_dtUltimo->setDateTime(f.UltimoAcesso);
    m_lstReferencias->clear();
    m_lstReferencias->addItems(f.Referencias);
    if (f.Tipo == UsuarioMaster) {
        // Unread fingerprints are no reason for an alert; the failure is logged.
        const auto digitais = m_service.Digitais(m_code);
        if (digitais)
            showAlertaMaster(digitais.value);
    }
    // A visitor has no fingerprints page.
    m_pages->setTabVisible(m_pages->indexOf(m_tabDigitais), f.Tipo != UsuarioVisitante);
    carregaFotos();
    m_loading = false;
}

void TfrmAddFuncionario::clearForm()
{
    // Blocks mark while the controls are reset.
    m_loading = true;
    for (QLineEdit *e : {m_edtMatricula, m_edtDescripto, m_edtNome, m_mskPis}) {
        e->clear();
        e->setStyleSheet({});
        e->setProperty(kModifiedProperty, false);
    }
    m_cbxTipo->setCurrentIndex(0);
    m_cbxEstado->setCurrentIndex(0);
    m_cbxAcesso->setCurrentIndex(0);
    fillSchedules();
    m_chkBloqueio->setChecked(false);
    const QDate today = QDate::currentDate();
    m_dtBloqIni->setDate(today);
    m_dtBloqFim->setDate(today.addDays(1));
    for (QCheckBox *c : m_chkRele)
        c->setChecked(false);
    // Last access defaults to midnight today.
    m_dtUltimo->setDateTime(QDateTime(today, QTime(0, 0)));
    m_lstReferencias->clear();
    // Cleared after the controls are reset, so a fresh add starts with no changed fields.
    m_changed = {};
    m_loading = false;
    updateButtons();
}

void TfrmAddFuncionario::updateButtons()
{
    // Returns early when called before the bottom buttons exist.
    if (!m_btnSalvar)
        return;
    const int acesso = AcessoDoIndice(m_cbxAcesso->currentIndex());
    const bool needsSchedule = acesso == AcessoHorario || acesso == AcessoEscala;
    // For example, access Horário with entry 0 (none) selected disables save.
    m_btnSalvar->setEnabled(!needsSchedule || m_cbxHorario->currentIndex() > 0);
    m_btnCadastrarDigital->setEnabled(canEnrol());
}

void TfrmAddFuncionario::setFingerprints(const biometrics::FingerprintTools &tools)
{
    m_fingerprints = tools;
    updateButtons();
}

bool TfrmAddFuncionario::canEnrol() const
{
    // Enrolment needs a badge with digits (or a stored employee) and a single employee. It also
    // needs the data module plus the tools for the configured mode: the reader factory when
    // Hamster selects the reader, otherwise the kernel.
    const bool numeric = !digits(m_edtMatricula->text()).isEmpty() || editMode();
    const bool viaReader = m_fingerprints.options && m_fingerprints.options->data().Hamster == biometrics::kHamsterLeitor;
    const bool tools = m_fingerprints.dm && (viaReader ? bool(m_fingerprints.readers) : m_fingerprints.kernel != nullptr);
    return numeric && !multiEdit() && tools;
}

TFuncionario TfrmAddFuncionario::fromControls() const
{
    TFuncionario f;
    f.Code = m_code;
    // Mask punctuation and blanks are stripped; the multi-edit notice text gives empty strings
    // here.
    f.Matricula = digits(m_edtMatricula->text());
    f.Descripto = digits(m_edtDescripto->text());
    f.Nome = m_edtNome->text();
    f.Pis = NormalizaPis(m_mskPis->text());
    f.Empresa = m_cbxEmpresa->currentData().toInt();
    // qMax turns the -1 of an empty combo into 0.
    f.Tipo = qMax(0, m_cbxTipo->currentIndex());
    f.Dentro = m_cbxEstado->currentIndex() == 1;
    f.Acesso = AcessoDoIndice(m_cbxAcesso->currentIndex());
    f.Horario = m_cbxHorario->currentData().toInt();
    f.Bloqueio = m_chkBloqueio->isChecked();
    f.BloqIni = m_dtBloqIni->date();
    f.BloqFim = m_dtBloqFim->date();
    for (int i = 0; i < 3; ++i) {
        // A relay disabled for visitors is left out even if it is checked.
        if (m_chkRele[i]->isChecked() && m_chkRele[i]->isEnabled())
            f.Reles += QString::number(i + 1);
    }
    f.UltimoAcesso = m_dtUltimo->dateTime();
    for (int i = 0; i < m_lstReferencias->count(); ++i)
        f.Referencias.append(m_lstReferencias->item(i)->text());
    return f;
}

void TfrmAddFuncionario::save()
{
    // Outside multi-edit, a PIS already flagged invalid, or one that fails the check, stops the
    // save with a warning.
    if (!multiEdit() && (m_mskPis->styleSheet() == kInvalid || !checkPisField())) {
        core::fncMensagem(kPisInvalido, core::BoxKind::WarningOk);
        return;
    }
    const TFuncionario f = fromControls();
    FuncionarioOutcome out;
    if (editMode()) {
        // Editing with nothing marked does nothing; m_changed tells Altera which fields the user
        // edited.
        if (!m_changed)
            return;
        m_status->setText(Translate(kMontandoScript));
        m_progress->setRange(0, int(m_matriculas.size()));
        m_progress->show();
        out = m_service.Altera(m_matriculas, f, m_changed, [this](int done, int total) {
            m_progress->setValue(done);
            // The bar moves on every employee; the text changes at every fifth and at the last.
            // With 12 employees, for example, the text changes at 5, 10 and 12.
            if (done % 5 == 0 || done == total) {
                m_status->setText(core::TranslateFill(kExecutandoAtualizacao,
                                                      {QString::number(done), QString::number(total)}));
                // Painted now: the update runs on this thread until it ends.
                m_status->repaint();
                m_progress->repaint();
            }
        });
        m_progress->hide();
    } else {
        out = m_service.Insere(f);
    }
    // When the service reports a missing schedule, the Acesso tab is shown with the schedule list
    // focused, and the save stops there.
    if (out.semHorario) {
        m_pages->setCurrentIndex(0);
        m_cbxHorario->setFocus();
        return;
    }
    if (!out.ok) {
        m_status->clear();
        core::showMessage(out.shown(), out.kind);
        return;
    }
    if (!editMode())
        m_status->setText(Translate(kCadastrado));
    afterSave(f.Tipo);
}

void TfrmAddFuncionario::afterSave(int tipo)
{
    // Master and visitor types need a feature enabled on the device; the balloon names which one.
    if (tipo == UsuarioMaster || tipo == UsuarioVisitante) {
        const QString who = tipo == UsuarioMaster ? QStringLiteral("master") : QStringLiteral("visitante");
        core::Notifier::instance().showBalloon(windowTitle(), core::TranslateFill(kHabilite, {who}),
                                               core::BalloonKind::Info, 5);
    }
    // Edit mode closes the dialog, while add mode clears the form for the next employee.
    emit saved();
    if (editMode()) {
        accept();
        return;
    }
    clearForm();
}

void TfrmAddFuncionario::adicionaReferencia()
{
    const QString text = m_edtReferencia->text().trimmed();
    const QString owner = NormalizaMatricula(digits(m_edtMatricula->text()));
    // The employee's own badge goes first, followed by the references already listed, so
    // ValidaReferencia can check the new text against all of them.
    QStringList lista{owner};
    for (int i = 0; i < m_lstReferencias->count(); ++i)
        lista.append(m_lstReferencias->item(i)->text());
    FuncionarioOutcome out = m_service.ValidaReferencia(text, lista, owner);
    // In edit mode a valid reference is stored at once. In add mode it is only listed, and
    // fromControls passes the list on to Insere.
    if (out.ok && editMode())
        out = m_service.AdicionaReferencia(m_code, owner, text);
    if (!out.ok) {
        core::showMessage(out.shown(), out.kind);
        return;
    }
    // Shown normalised, the same way padOnLeave rewrites badge fields.
    m_lstReferencias->addItem(NormalizaMatricula(text));
    m_edtReferencia->clear();
}

void TfrmAddFuncionario::removeReferencia()
{
    const QList<QListWidgetItem *> selected = m_lstReferencias->selectedItems();
    if (selected.isEmpty()) {
        core::fncMensagem(QStringLiteral("Selecione um item na lista"), core::BoxKind::WarningOk);
        return;
    }
    QStringList refs;
    for (QListWidgetItem *item : selected)
        refs.append(item->text());
    // Only edit mode deletes from the store; if that fails, the items stay listed.
    if (editMode()) {
        if (const db::ExecResult r = m_service.RemoveReferencias(m_code, refs); !r) {
            core::showMessage(Translate(kProblemasBanco) + r.error, core::BoxKind::ErrorOk);
            return;
        }
    }
    // Deleting the items also removes them from the list widget.
    qDeleteAll(selected);
}

void TfrmAddFuncionario::carregaDigitais()
{
    // Cleared first, so on a read failure the list stays empty.
    m_lstDigitais->clear();
    const auto rows = m_service.Digitais(m_code);
    if (!rows) {
        core::showMessage(Translate(kProblemasBanco) + rows.error, core::BoxKind::ErrorOk);
        return;
    }
    for (const DigitalFuncionario &d : rows.value) {
        // Each row shows the finger letter, the type and the badge; the record's Code is kept
        // under Qt::UserRole for excluiDigitais.
        auto *item = new QListWidgetItem(biometrics::texts::letraDedo(d.Dedo) + (d.Master ? QStringLiteral(" - Master ") : QStringLiteral(" - Normal - "))
                                         + d.Matricula, m_lstDigitais);
        item->setData(Qt::UserRole, d.Code);
    }
    // The master alert follows the type currently chosen in the form, not the stored type.
    if (m_cbxTipo->currentIndex() == UsuarioMaster)
        showAlertaMaster(rows.value);
}

void TfrmAddFuncionario::showAlertaMaster(const QList<DigitalFuncionario> &digitais)
{
    const QString alerta = EmployeeService::AlertaMaster(digitais);
    m_lbAlertaMaster->setText(Translate(alerta));
    m_lbAlertaMaster->setVisible(!alerta.isEmpty());
}

void TfrmAddFuncionario::cadastraDigital()
{
    if (!canEnrol())
        return;
    // The Hamster option picks both the finger-choice prompt and the enrolment path; without
    // options it is 0.
    const int hamster = m_fingerprints.options ? m_fingerprints.options->data().Hamster : 0;
    const biometrics::EnrolmentChoice choice = biometrics::enrolmentChoice(hamster);
    const std::optional<int> dedo =
        core::Notifier::instance().showChoice(Translate(choice.caption), Translate(choice.prompt), choice.items);
    // Cancelling the finger choice stops the enrolment.
    if (!dedo)
        return;
    const QString matricula = NormalizaMatricula(digits(m_edtMatricula->text()));
    const bool master = m_cbxTipo->currentIndex() == UsuarioMaster;
    biometrics::TemplateRepository repo(*m_fingerprints.dm);
    // In reader mode the reader is created for this enrolment only and released when the method
    // returns. The template is saved only if the capture dialog is accepted.
    if (hamster == biometrics::kHamsterLeitor) {
        const std::unique_ptr<biometrics::FingerprintReader> reader = m_fingerprints.readers();
        biometrics::ui::TfrmCadSuprema dialog(reader.get(), *m_fingerprints.dm, m_fingerprints.options, matricula,
                                              master, this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        if (const db::ExecResult stored = biometrics::SaveReaderTemplate(repo, matricula, *dedo, master,
                                                                         dialog.templateText());
            !stored)
            core::showMessage(Translate(kProblemasBanco) + stored.error, core::BoxKind::ErrorOk);
    } else if (const db::ExecResult stored =
                   biometrics::EnrolFingerprint(*m_fingerprints.kernel, repo, matricula, *dedo, master);
               !stored) {
        // The device library's reader or the store refused: the detail goes to the log.
        core::LogError(QStringLiteral("TfrmAddFuncionario"), stored.error, matricula);
        core::fncMensagem(biometrics::texts::kNaoIniciou, core::BoxKind::ErrorOk);
    }
    // The list is reloaded after either path, whether it succeeded or failed.
    carregaDigitais();
}

void TfrmAddFuncionario::excluiDigitais()
{
    QList<int> keys;
    for (QListWidgetItem *item : m_lstDigitais->selectedItems())
        keys.append(item->data(Qt::UserRole).toInt());
    if (keys.isEmpty())
        return;
    // The default answer is No.
    if (core::fncMensagem(QStringLiteral("Deseja realmente excluir as digitais?"), core::BoxKind::WarningYesNoDefaultNo)
        != core::BoxButton::Yes)
        return;
    if (const db::ExecResult r = m_service.ExcluiDigitais(keys); !r)
        core::showMessage(Translate(kProblemasBanco) + r.error, core::BoxKind::ErrorOk);
    carregaDigitais();
}

void TfrmAddFuncionario::carregaFotos()
{
    m_lstFotos->clear();
    // A new employee has no stored code, so no photos are looked up.
    if (m_code <= 0)
        return;
    const auto photos = m_photos.Fotos(m_code);
    for (const biometrics::TItemFoto &p : photos.value) {
        // Qt::UserRole holds the photo code and UserRole+1 its path; excluiFotos and the
        // double-click editor read them back.
        auto *item = new QListWidgetItem(QIcon(p.Path), QFileInfo(p.Path).fileName(), m_lstFotos);
        item->setData(Qt::UserRole, p.Code);
        item->setData(Qt::UserRole + 1, p.Path);
    }
}

void TfrmAddFuncionario::excluiFotos()
{
    QList<biometrics::TItemFoto> photos;
    for (QListWidgetItem *item : m_lstFotos->selectedItems())
        photos.append({item->data(Qt::UserRole).toInt(), m_code, item->data(Qt::UserRole + 1).toString()});
    if (photos.isEmpty())
        return;
    if (core::fncMensagem(biometrics::kConfirmaExcluirFotos, core::BoxKind::WarningYesNoDefaultNo) != core::BoxButton::Yes)
        return;
    if (const db::ExecResult r = m_photos.remove(photos); !r)
        core::showMessage(Translate(kProblemasBanco) + r.error, core::BoxKind::ErrorOk);
    // The list is reloaded even if removing fails.
    carregaFotos();
}

} // namespace q9::masterdata::ui
