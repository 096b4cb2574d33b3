/*
 * Shows a device's access list on two pages: a list of user groups and, once a group is opened in
 * the model, a table of its users. The model drives the table through linhasMudaram, which calls
 * preenche, and reports status and busy state; the context menu changes the selected rows by
 * passing small editing lambdas to ajusta. Send and receive are delegated to the model, and
 * closing is refused while it is busy. executa opens a free-standing form that owns its model, and
 * registraReenvio registers a modal variant that reports whether a send succeeded.
 */
#include "masterdata/ui/tfrmlistaacesso.h"

#include "core/notifier.h"
#include "core/translate.h"
#include "device/tthreaddata.h"
#include "masterdata/accessentries.h"
#include "masterdata/listaacessomodel.h"
#include "masterdata/ui/tfrmaccessctrl.h"
#include "masterdata/ui/tfrmedtbloqueio.h"
#include "operations/ui/tfrmenviasetores.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <numeric>

namespace q9::masterdata::ui {

using core::Translate;

namespace {

// Translates a UTF-8 literal; every caption in this file goes through it.
QString T(const char *text)
{
    return Translate(QString::fromUtf8(text));
}

// Background of listed rows; other rows use the inactive window brush.
const QColor kMoneyGreen(0xC0, 0xDC, 0xC0);
// Header captions in column order; the Coluna values index both this array and the switch in
// texto, so the two must stay aligned.
const char *const kColunas[] = {"Nome", "Matrícula", "Horário/Escala", "Verificar Digital", "Tipo", "Reles",
                                "Bloqueio", "Controladores"};
enum Coluna { ColNome, ColMatricula, ColHorario, ColVerifica, ColTipo, ColReles, ColBloqueio, ColControladores };

} // namespace

TfrmListaAcesso::TfrmListaAcesso(ListaAcessoModel &model, QWidget *parent) : QDialog(parent), m_model(model)
{
    setObjectName(QStringLiteral("frmListaAcesso"));
    setWindowTitle(model.titulo());
    resize(820, 520);
    const device::TThreadData rec = model.dispositivo();
    // Device options decide which optional columns are shown here and which entries menuContexto
    // offers.
    const OpcoesLista op = OpcoesLista::de(rec);

    m_pages = new QStackedWidget(this);
    m_groups = new QListWidget(m_pages);
    m_groups->setObjectName(QStringLiteral("lvGrupos"));
    m_table = new QTableWidget(m_pages);
    m_table->setObjectName(QStringLiteral("lvAcesso"));
    m_table->setColumnCount(int(std::size(kColunas)));
    QStringList headers;
    for (const char *c : kColunas)
        headers.append(T(c));
    m_table->setHorizontalHeaderLabels(headers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    m_table->verticalHeader()->hide();
    m_table->setColumnHidden(ColVerifica, !op.verificaDigital);
    m_table->setColumnHidden(ColTipo, !op.tipo);
    m_table->setColumnHidden(ColReles, !op.reles);
    m_table->setColumnHidden(ColBloqueio, !op.bloqueio);
    m_table->setColumnHidden(ColControladores, !op.controladores);
    m_pages->addWidget(m_groups);
    m_pages->addWidget(m_table);

    m_btnVoltar = new QPushButton(T("Voltar"), this);
    m_btnVoltar->setObjectName(QStringLiteral("btnVoltar"));
    m_btnEnviar = new QPushButton(T("Enviar"), this);
    m_btnEnviar->setObjectName(QStringLiteral("btnEnviar"));
    m_btnReceber = new QPushButton(T("Receber"), this);
    m_btnReceber->setObjectName(QStringLiteral("btnReceber"));
    m_listar = new QComboBox(this);
    m_listar->setObjectName(QStringLiteral("cbxListar"));
    m_listar->addItems({T("Todos"), T("Somente selecionados"), T("Somente não selecionados")});
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblStatus"));

    // Send and receive are hidden when the model cannot transfer; the F7 and F8 shortcuts test
    // that same visibility.
    const bool transfere = model.podeTransferir();
    m_btnEnviar->setVisible(transfere);
    m_btnReceber->setVisible(transfere);

    auto *hints = new QVBoxLayout;
    // Each hint is a bold title above its text, both HTML-escaped, stacked above the pages.
    const auto hint = [&](const char *title, const char *text) {
        auto *l = new QLabel(QStringLiteral("<b>%1</b><br>%2").arg(T(title).toHtmlEscaped(), T(text).toHtmlEscaped()), this);
        l->setWordWrap(true);
        hints->addWidget(l);
    };
    // ip marks the two models exempt from the formatting hint and from the notice shown at the end
    // of construction.
    const bool ip = rec.configuration.Modelo == kernel::ModeloSenvia || rec.configuration.Modelo == kernel::ModeloPravo;
    if (rec.configuration.CtrlAcesso == 0)
        hint("Controle de Acesso Offline", "Este equipamento esta configurado com \"Livre para Todos\"");
    if (!TemHorarios(rec.format) && !ip)
        hint("Formatação com horários", "Este equipamento não possui espaço selecionado para Horários");
    if (op.faixa)
        hint("Faixa de acesso", "O recurso de faixa de acesso está ativado");

    auto *top = new QHBoxLayout;
    top->addWidget(m_btnVoltar);
    top->addWidget(new QLabel(T("Listar:"), this));
    top->addWidget(m_listar);
    top->addStretch();
    top->addWidget(m_btnEnviar);
    top->addWidget(m_btnReceber);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(hints);
    layout->addWidget(m_pages, 1);
    layout->addWidget(m_status);

    connect(m_groups, &QListWidget::itemDoubleClicked, this, [this] { abreGrupo(m_groups->currentRow()); });
    connect(m_btnVoltar, &QPushButton::clicked, this, &TfrmListaAcesso::mostraGrupos);
    connect(m_btnEnviar, &QPushButton::clicked, &m_model, &ListaAcessoModel::envia);
    connect(m_btnReceber, &QPushButton::clicked, &m_model, &ListaAcessoModel::recebe);
    connect(m_listar, &QComboBox::currentIndexChanged, this, &TfrmListaAcesso::preenche);
    connect(m_table, &QWidget::customContextMenuRequested, this, &TfrmListaAcesso::menuContexto);
    connect(&m_model, &ListaAcessoModel::linhasMudaram, this, &TfrmListaAcesso::preenche);
    connect(&m_model, &ListaAcessoModel::status, m_status, &QLabel::setText);
    connect(&m_model, &ListaAcessoModel::ocupadoMudou, this, [this](bool busy) {
        m_btnEnviar->setEnabled(!busy);
        m_btnReceber->setEnabled(!busy);
    });
    auto key = [this](const QKeySequence &k, auto fn) { connect(new QShortcut(k, this), &QShortcut::activated, this, fn); };
    key(QKeySequence(Qt::Key_F7), [this] { if (m_btnEnviar->isVisible()) m_model.envia(); });
    key(QKeySequence(Qt::Key_F8), [this] { if (m_btnReceber->isVisible()) m_model.recebe(); });
    key(QKeySequence(Qt::CTRL | Qt::Key_A), [this] { m_table->selectAll(); });

    // Each group item keeps its code in UserRole for abreGrupo.
    for (const GrupoUsuarios &g : m_model.grupos()) {
        auto *item = new QListWidgetItem(g.nome, m_groups);
        item->setData(Qt::UserRole, g.code);
    }
    mostraGrupos();
    if (!transfere && !ip)
        core::fncMensagem(kParaEnviarFormatar, core::BoxKind::InfoOk);
}

// The model's group is closed before returning to the group page; Voltar is enabled only while a
// group is open.
void TfrmListaAcesso::mostraGrupos()
{
    m_model.fechaGrupo();
    m_pages->setCurrentWidget(m_groups);
    m_btnVoltar->setEnabled(false);
}

// Out-of-range rows, such as -1 when nothing is current, are ignored.
void TfrmListaAcesso::abreGrupo(int row)
{
    if (row < 0 || row >= m_groups->count())
        return;
    m_model.abreGrupo(m_groups->item(row)->data(Qt::UserRole).toInt());
    m_pages->setCurrentWidget(m_table);
    m_btnVoltar->setEnabled(true);
}

QString TfrmListaAcesso::texto(const LinhaAcesso &l, int column) const
{
    switch (column) {
    case ColNome: return l.Nome;
    case ColMatricula: return l.Matricula;
    case ColHorario:
        if (l.Acesso == AcessoLiberado)
            return T("Sempre LIBERADO");
        if (l.Acesso == AcessoNegado)
            return T("Sempre NEGADO");
        return l.DescHorario;
    case ColVerifica: return l.VerificaDigital ? T("Sim") : T("Não");
    // Tipo 1 is Master, 2 is Visitante and any other value is Normal.
    case ColTipo: return l.Tipo == 1 ? T("Master") : l.Tipo == 2 ? T("Visitante") : T("Normal");
    case ColReles: return l.Reles;
    case ColBloqueio:
        return l.Bloqueio ? T("Sim") + QStringLiteral(" - ") + l.InicioBloqueio.toString(QStringLiteral("dd/MM/yyyy"))
                                + QLatin1Char(' ') + T("até") + QLatin1Char(' ')
                                + l.FimBloqueio.toString(QStringLiteral("dd/MM/yyyy"))
                          : T("Não");
    // Each digit 0 to 7 in Controladores picks that controller's description and other characters
    // are skipped, e.g. "025" gives the names of controllers 0, 2 and 5 joined by ';'.
    case ColControladores: {
        const device::TThreadData rec = m_model.dispositivo();
        QStringList names;
        for (const QChar c : l.Controladores)
            if (c >= QLatin1Char('0') && c <= QLatin1Char('7'))
                names.append(rec.controllerDescription[size_t(c.unicode() - '0')]);
        return names.join(QLatin1Char(';'));
    }
    default: return {};
    }
}

// Rebuilds every cell from the model; setting the count to 0 first drops the old items. The Listar
// filter hides rows instead of removing them (1 shows only listed rows, 2 only unlisted ones), so
// table row i is always model row i, which linhasSelecionadas and ajusta rely on.
void TfrmListaAcesso::preenche()
{
    const QList<LinhaAcesso> &rows = m_model.linhas();
    const int filtro = m_listar->currentIndex();
    m_table->setRowCount(0);
    m_table->setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        const LinhaAcesso &l = rows.at(i);
        m_table->setRowHidden(i, (filtro == 1 && !l.Listado) || (filtro == 2 && l.Listado));
        for (int c = 0; c < m_table->columnCount(); ++c) {
            auto *item = new QTableWidgetItem(texto(l, c));
            if (c == ColNome) {
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                item->setCheckState(l.Listado ? Qt::Checked : Qt::Unchecked);
            }
            item->setBackground(l.Listado ? QBrush(kMoneyGreen) : palette().brush(QPalette::Inactive, QPalette::Window));
            m_table->setItem(i, c, item);
        }
    }
}

// Selected rows in ascending order, so sel.first() in menuContexto is the topmost selected row.
QList<int> TfrmListaAcesso::linhasSelecionadas() const
{
    QList<int> out;
    for (const QModelIndex &i : m_table->selectionModel()->selectedRows())
        out.append(i.row());
    std::sort(out.begin(), out.end());
    return out;
}

// No menu opens with an empty selection or while the model is busy. set wraps a row change into an
// action that applies it to every selected row through ajusta, each action holding its own copy of
// sel.
void TfrmListaAcesso::menuContexto(const QPoint &pos)
{
    const QList<int> sel = linhasSelecionadas();
    if (sel.isEmpty() || m_model.ocupado())
        return;
    const OpcoesLista op = OpcoesLista::de(m_model.dispositivo());
    QMenu menu(this);
    const auto set = [this, sel](AjusteLinha a) { return [this, sel, a] { m_model.ajusta(sel, a); }; };

    QMenu *listado = menu.addMenu(T("Listado"));
    listado->addAction(T("Sim"), this, set([](LinhaAcesso &l) { l.Listado = true; }));
    listado->addAction(T("Não"), this, set([](LinhaAcesso &l) { l.Listado = false; }));
    // Marks every row of the model as listed, rows hidden by the filter included.
    menu.addAction(T("Selecionar Todos"), this, [this] {
        QList<int> all(m_model.linhas().size());
        std::iota(all.begin(), all.end(), 0);
        m_model.ajusta(all, [](LinhaAcesso &l) { l.Listado = true; });
    });
    QMenu *acesso = menu.addMenu(T("Acesso"));
    acesso->addAction(T("Sempre LIBERADO"), this, set([](LinhaAcesso &l) { l.Acesso = AcessoLiberado; }));
    acesso->addAction(T("Sempre NEGADO"), this, set([](LinhaAcesso &l) { l.Acesso = AcessoNegado; }));
    QMenu *horario = acesso->addMenu(T("Segundo Horário"));
    // Each entry pairs a code with its caption; choosing one stores the code in Horario together
    // with the matching Acesso kind.
    for (const auto &h : m_model.horarios())
        horario->addAction(h.second, this, set([h](LinhaAcesso &l) { l.Acesso = AcessoHorario; l.Horario = h.first; }));
    QMenu *escala = acesso->addMenu(T("Segundo Escala"));
    for (const auto &e : m_model.escalas())
        escala->addAction(e.second, this, set([e](LinhaAcesso &l) { l.Acesso = AcessoEscala; l.Horario = e.first; }));
    if (op.verificaDigital) {
        QMenu *dig = menu.addMenu(T("Verificação de Digital"));
        dig->addAction(T("Sim"), this, set([](LinhaAcesso &l) { l.VerificaDigital = true; }));
        dig->addAction(T("Não"), this, set([](LinhaAcesso &l) { l.VerificaDigital = false; }));
    }
    if (op.bloqueio)
        menu.addAction(T("Bloqueio"), this, [this, sel] {
            // The dialog starts from the topmost selected row's values, and its result is applied
            // to every selected row.
            const LinhaAcesso first = m_model.linhas().at(sel.first());
            TfrmEdtBloqueio dlg(first.Bloqueio, first.InicioBloqueio, first.FimBloqueio, this);
            if (dlg.exec() != QDialog::Accepted)
                return;
            const bool on = dlg.habilitado();
            const QDate ini = dlg.inicio();
            const QDate fim = dlg.fim();
            m_model.ajusta(sel, [=](LinhaAcesso &l) { l.Bloqueio = on; l.InicioBloqueio = ini; l.FimBloqueio = fim; });
        });
    if (op.reles) {
        QMenu *reles = menu.addMenu(T("Reles"));
        for (int r = 0; r < 3; ++r) {
            // Toggles relay digit r+1 in Reles and keeps the digits sorted, e.g. "3" with Rele1
            // becomes "13" and "13" with Rele3 becomes "1"; each entry is enabled by its op.rele
            // flag.
            QAction *a = reles->addAction(T("Rele") + QString::number(r + 1), this, set([r](LinhaAcesso &l) {
                const QChar c(char16_t('1' + r));
                QString s = l.Reles.contains(c) ? QString(l.Reles).remove(c) : l.Reles + c;
                std::sort(s.begin(), s.end());
                l.Reles = s;
            }));
            a->setEnabled(op.rele[size_t(r)]);
        }
    }
    if (op.controladores)
        menu.addAction(T("Controladores"), this, [this, sel] {
            const device::TThreadData rec = m_model.dispositivo();
            QStringList names;
            for (const QString &n : rec.controllerDescription) // a concentrator has eight
                names.append(n);
            // The controller dialog is seeded from the topmost selected row, and the chosen string
            // replaces Controladores on every selected row.
            TfrmAccessCtrl dlg(names, m_model.linhas().at(sel.first()).Controladores, this);
            if (dlg.exec() != QDialog::Accepted)
                return;
            const QString chosen = dlg.escolhidos();
            m_model.ajusta(sel, [chosen](LinhaAcesso &l) { l.Controladores = chosen; });
        });
    if (op.tipo) {
        QMenu *tipo = menu.addMenu(T("Tipo de Usuário"));
        tipo->addAction(T("Normal"), this, set([](LinhaAcesso &l) { l.Tipo = 0; }));
        tipo->addAction(T("Master"), this, set([](LinhaAcesso &l) { l.Tipo = 1; }));
        if (op.visitante)
            tipo->addAction(T("Visitante"), this, set([](LinhaAcesso &l) { l.Tipo = 2; }));
    }
    QMenu *faixa = menu.addMenu(T("Faixa"));
    // Faixa is enabled only with the option on and exactly one row selected. A row already in a
    // range can be broken; with a start pending, the range can be ended at this row or cancelled;
    // otherwise this row can start one.
    faixa->setEnabled(op.faixa && sel.size() == 1);
    const int row = sel.first();
    if (m_model.linhas().at(row).IsRange) {
        faixa->addAction(T("Quebrar Faixa"), this, [this, row] { m_model.quebraFaixa(row); });
    } else if (m_model.faixaPendente()) {
        faixa->addAction(T("Fim de faixa"), this, [this, row] { m_model.terminaFaixa(row); });
        faixa->addAction(T("Cancelar"), this, [this] { m_model.cancelaFaixa(); });
    } else {
        faixa->addAction(T("Início de faixa"), this, [this, row] { m_model.iniciaFaixa(row); });
    }
    // pos comes in viewport coordinates, hence the mapping from the viewport.
    menu.exec(m_table->viewport()->mapToGlobal(pos));
}

// reject is refused while the model is busy, so Escape cannot close the dialog mid-transfer.
void TfrmListaAcesso::reject()
{
    if (!m_model.ocupado())
        QDialog::reject();
}

TfrmListaAcesso *TfrmListaAcesso::executa(device::DeviceRegistry &registry, kernel::TKernel &kernel,
                                          operations::OperationPool &pool, db::TdmMain &dm,
                                          operations::TransferWindowControl *window, int code, QWidget *parent)
{
    // The model lives on the heap and is reparented to the form, so it is destroyed with the form,
    // which deletes itself on close; the returned pointer is valid only until then.
    auto *model = new ListaAcessoModel(registry, kernel, pool, dm, code);
    model->setTransferWindow(window);
    auto *form = new TfrmListaAcesso(*model, parent);
    model->setParent(form);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->show();
    return form;
}

void TfrmListaAcesso::registraReenvio(device::DeviceRegistry &registry, kernel::TKernel &kernel,
                                      operations::OperationPool &pool, db::TdmMain &dm,
                                      operations::TransferWindowControl *window)
{
    // The registered callback holds the four references, so those objects must outlive the
    // registration. Each call runs a modal form on a model local to that call and returns whether
    // any send reported success; once true, sent stays true.
    operations::ui::registerSectorDialog(operations::ui::SectorKind::ListaAcesso,
                                         [&registry, &kernel, &pool, &dm, window](int code, QWidget *parent) {
        ListaAcessoModel model(registry, kernel, pool, dm, code);
        model.setTransferWindow(window);
        TfrmListaAcesso form(model, parent);
        bool sent = false;
        // The link is done only when a send went through to its end.
        connect(&model, &ListaAcessoModel::enviado, &form, [&sent](bool ok) { sent = sent || ok; });
        form.exec();
        return sent;
    });
}

} // namespace q9::masterdata::ui
