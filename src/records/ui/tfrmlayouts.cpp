/*
 * Runs a two-page editor for a layout file: a start page with "new" and "open" buttons, then an
 * editing page with a checkable list of the field rows, an editor for the selected row and a
 * coloured preview of the line. User edits go from the widgets through writeBack into
 * LayoutFields::apply on the document's layout, and the preview is redrawn after each one.
 * showField copies the stored field back into the widgets with m_loading set, so the widgets'
 * change signals do not write half-loaded values back. The save actions stay off until
 * startEditing runs after a new or opened file.
 */
#include "records/ui/tfrmlayouts.h"

#include "core/notifier.h"
#include "core/translate.h"
#include "db/ui/filedialog.h"
#include "records/layoutfields.h"
#include "records/tvq9layout.h"
#include "records/ui/namedwidget.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPalette>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace q9::records::ui {

using core::Translate;

namespace {

// Gives a row's colour as a QColor, used both for the list text and for the preview letters, so a
// field has the same colour in both views. HotTrack follows the application palette's highlight
// instead of a fixed value.
QColor colourOf(LayoutFields::Colour c)
{
    using C = LayoutFields::Colour;
    switch (c) {
    case C::Blue: return QColor(0, 0, 255);
    case C::Green: return QColor(0, 128, 0);
    case C::Maroon: return QColor(128, 0, 0);
    case C::Aqua: return QColor(0, 160, 160);
    case C::HotTrack: return QApplication::palette().color(QPalette::Highlight);
    case C::Red: return QColor(255, 0, 0);
    case C::Grey: return QColor(128, 128, 128);
    case C::Lime: return QColor(0, 200, 0);
    case C::Fuchsia: return QColor(255, 0, 255);
    case C::Teal: return QColor(0, 128, 128);
    case C::Olive: return QColor(128, 128, 0);
    case C::Purple: return QColor(128, 0, 128);
    case C::Black: return QColor(0, 0, 0);
    case C::MoneyGreen: return QColor(120, 170, 120);
    case C::Desktop: return QColor(58, 110, 165);
    }
    // Reached only for a value none of the cases list; such a row is drawn black.
    return QColor(0, 0, 0);
}

} // namespace

TfrmLayouts::TfrmLayouts(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmLayouts"));
    setWindowTitle(Translate(QStringLiteral("Layouts de Saída")));
    auto *layout = new QVBoxLayout(this);

    auto *menu = new QMenuBar(this);
    QMenu *arquivo = menu->addMenu(Translate(QStringLiteral("Arquivo")));
    connect(arquivo->addAction(Translate(QStringLiteral("Novo Layout..."))), &QAction::triggered, this,
            &TfrmLayouts::askNew);
    connect(arquivo->addAction(Translate(QStringLiteral("Abrir Layout"))), &QAction::triggered, this,
            &TfrmLayouts::askOpen);
    m_salvar = arquivo->addAction(Translate(QStringLiteral("Salvar")));
    m_salvar->setObjectName(QStringLiteral("mnSalvar"));
    connect(m_salvar, &QAction::triggered, this, &TfrmLayouts::save);
    m_salvarComo = arquivo->addAction(Translate(QStringLiteral("Salvar Como...")));
    connect(m_salvarComo, &QAction::triggered, this, &TfrmLayouts::askSaveAs);
    arquivo->addSeparator();
    connect(arquivo->addAction(Translate(QStringLiteral("Fechar"))), &QAction::triggered, this, &TfrmLayouts::reject);
    // Both save actions stay disabled until startEditing, so Save never runs without a document.
    m_salvar->setEnabled(false);
    m_salvarComo->setEnabled(false);
    layout->setMenuBar(menu);

    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages);

    // The start page is index 0 and the editing page index 1; writeBack, startEditing and reject
    // all treat index 1 as "a document is loaded".
    auto *welcome = new QWidget(m_pages);
    auto *welcomeLayout = new QHBoxLayout(welcome);
    auto *btnNovo = named<QPushButton>(welcome, "btnNovo", Translate(QStringLiteral("Novo Layout")));
    auto *btnAlterar = named<QPushButton>(welcome, "btnAlterar", Translate(QStringLiteral("Alterar existente")));
    welcomeLayout->addWidget(btnNovo);
    welcomeLayout->addWidget(btnAlterar);
    connect(btnNovo, &QPushButton::clicked, this, &TfrmLayouts::askNew);
    connect(btnAlterar, &QPushButton::clicked, this, &TfrmLayouts::askOpen);
    m_pages->addWidget(welcome);

    auto *editing = new QWidget(m_pages);
    auto *editLayout = new QVBoxLayout(editing);
    auto *top = new QHBoxLayout;
    m_lvCampos = new QTreeWidget(editing);
    m_lvCampos->setObjectName(QStringLiteral("lvCampos"));
    m_lvCampos->setHeaderHidden(true);
    m_lvCampos->setRootIsDecorated(false);
    m_lvCampos->setToolTip(Translate(QStringLiteral("Os campos ticados são exibidos no arquivo de saída\r"
                                                    "Selecione o campo para configurar")));
    // One item per LayoutFields row, in row order, so an item's top-level index is the row number
    // passed to LayoutFields::field and apply. The checks start unchecked; startEditing sets them
    // from the document.
    for (int r = 0; r < LayoutFields::kRows; ++r) {
        auto *item = new QTreeWidgetItem(m_lvCampos, {Translate(LayoutFields::row(r).caption)});
        item->setForeground(0, colourOf(LayoutFields::row(r).colour));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
    }
    top->addWidget(m_lvCampos, 1);

    auto *editor = new QGroupBox(Translate(QStringLiteral("Configuração do Campo Selecionado")), editing);
    auto *form = new QFormLayout(editor);
    m_lbAtivo = new QLabel(editor);
    m_lbAtivo->setObjectName(QStringLiteral("lbAtivo"));
    m_speOrdem = new QSpinBox(editor);
    m_speOrdem->setObjectName(QStringLiteral("speOrdem"));
    // The position starts at 1 while the size may be 0; QSpinBox clamps any stored value outside
    // these ranges when showField sets it.
    m_speOrdem->setRange(1, 255);
    m_speOrdem->setToolTip(Translate(QStringLiteral("Pressione F5 para atualizar a visualização\r"
                                                    "Defina aqui a posição do campo")));
    m_speTamanho = new QSpinBox(editor);
    m_speTamanho->setObjectName(QStringLiteral("speTamanho"));
    m_speTamanho->setRange(0, 255);
    m_speTamanho->setToolTip(Translate(QStringLiteral("Pressione F5 para atualizar a visualização\r"
                                                      "Defina aqui o tamanho deste campo")));
    // Column 0 holds the value's name and is made read-only in showField; writeBack reads only
    // column 1.
    m_vlePree = new QTableWidget(0, 2, editor);
    m_vlePree->setObjectName(QStringLiteral("vlePree"));
    m_vlePree->setHorizontalHeaderLabels({Translate(QStringLiteral("Valor")), Translate(QStringLiteral("Preenchimento"))});
    m_vlePree->horizontalHeader()->setStretchLastSection(true);
    m_vlePree->verticalHeader()->hide();
    m_vlePree->setToolTip(Translate(QStringLiteral(
        "Pressione F5 para atualizar a visualização\rNa formato de matrícula:\r# modo inserção\r* modo substituição\r"
        "O formato de data e hora \rsuporta o formato de configurações regionais:\rEx: DD/MM/YYYY HH:NN:SS")));
    form->addRow(m_lbAtivo);
    form->addRow(Translate(QStringLiteral("Posição")), m_speOrdem);
    form->addRow(Translate(QStringLiteral("Tamanho")), m_speTamanho);
    form->addRow(Translate(QStringLiteral("Preenchimentos")), m_vlePree);
    top->addWidget(editor, 1);
    editLayout->addLayout(top);

    auto *previewBox = new QGroupBox(Translate(QStringLiteral("Layout Atual da Linha")), editing);
    auto *previewLayout = new QVBoxLayout(previewBox);
    m_lbSelecao = new QLabel(previewBox);
    m_lbSelecao->setObjectName(QStringLiteral("lbSelecao"));
    m_preview = new QTextEdit(previewBox);
    m_preview->setObjectName(QStringLiteral("preview"));
    m_preview->setReadOnly(true);
    m_preview->setLineWrapMode(QTextEdit::NoWrap);
    // Tall enough for three lines of the current font; wrapping is off, so a long mask scrolls
    // sideways.
    m_preview->setFixedHeight(m_preview->fontMetrics().height() * 3);
    m_preview->setToolTip(Translate(QStringLiteral("Visualização onde as letras correpondem a listagem esquerda de campos")));
    previewLayout->addWidget(m_lbSelecao);
    previewLayout->addWidget(m_preview);
    editLayout->addWidget(previewBox);
    m_pages->addWidget(editing);

    // An empty selection gives index -1, which selectRow ignores.
    connect(m_lvCampos, &QTreeWidget::currentItemChanged, this, [this] {
        selectRow(m_lvCampos->indexOfTopLevelItem(m_lvCampos->currentItem()));
    });
    // itemChanged also fires when startEditing sets the check states, so the m_loading guard skips
    // those. A user's check toggles only that row's ativo flag. The editor is refreshed only when
    // that row is the one shown, so that its Ativo label follows.
    connect(m_lvCampos, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item) {
        if (m_loading)
            return;
        const int row = m_lvCampos->indexOfTopLevelItem(item);
        LayoutFields::Field f = LayoutFields::field(m_doc.layout(), row);
        f.ativo = item->checkState(0) == Qt::Checked;
        LayoutFields::apply(m_doc.layout(), row, f);
        if (row == m_row)
            showField();
        drawPreview();
    });
    // showField's setValue and setItem calls emit these signals too; writeBack ignores them while
    // m_loading is set.
    connect(m_speOrdem, &QSpinBox::valueChanged, this, &TfrmLayouts::writeBack);
    connect(m_speTamanho, &QSpinBox::valueChanged, this, &TfrmLayouts::writeBack);
    connect(m_vlePree, &QTableWidget::cellChanged, this, &TfrmLayouts::writeBack);
    connect(m_preview, &QTextEdit::selectionChanged, this, &TfrmLayouts::updateSelectionLabel);
    // Sets the label for the empty selection before any preview exists.
    updateSelectionLabel();
}

// An empty path means the dialog was cancelled; nothing changes then.
void TfrmLayouts::askNew()
{
    const QString path = db::ui::FileDialog::getSaveFileName(this, db::FileDialogs::Layouts,
                                                             Translate(QStringLiteral("Novo arquivo de layout")));
    if (!path.isEmpty())
        newFile(path);
}

// A cancelled dialog gives an empty path and leaves the current document and page as they are.
void TfrmLayouts::askOpen()
{
    const QString path = db::ui::FileDialog::getOpenFileName(this, db::FileDialogs::Layouts,
                                                             Translate(QStringLiteral("Abrindo arquivo de layout...")));
    if (!path.isEmpty())
        openFile(path);
}

// Cancelling leaves the document unsaved and its path unchanged.
void TfrmLayouts::askSaveAs()
{
    const QString path = db::ui::FileDialog::getSaveFileName(this, db::FileDialogs::Layouts,
                                                             Translate(QStringLiteral("Salvando arquivo de layout...")));
    if (!path.isEmpty())
        saveAs(path);
}

// Goes straight to editing; the new document is filled by LayoutDocument::New.
void TfrmLayouts::newFile(const QString &path)
{
    m_doc.New(path);
    startEditing();
}

// On failure only the warning is shown and the page is not switched.
bool TfrmLayouts::openFile(const QString &path)
{
    if (!m_doc.Open(path)) {
        core::showMessage(m_doc.errorText(), core::BoxKind::WarningOk);
        return false;
    }
    startEditing();
    return true;
}

// Copies the editor's current values into the layout before the document is written.
bool TfrmLayouts::save()
{
    writeBack();
    if (m_doc.Save())
        return true;
    core::showMessage(m_doc.errorText(), core::BoxKind::ErrorOk);
    return false;
}

bool TfrmLayouts::saveAs(const QString &path)
{
    writeBack();
    if (!m_doc.SaveAs(path)) {
        core::showMessage(m_doc.errorText(), core::BoxKind::ErrorOk);
        return false;
    }
    // The title takes the new file name only when the save succeeded.
    setWindowTitle(core::TranslateFill(QStringLiteral("Layouts de Saída - [%s]"), {QFileInfo(path).fileName()}));
    return true;
}

// The checks are set with m_loading on, so the itemChanged handler does not apply each row back to
// the layout. m_row is kept from any earlier document, so the same row stays selected after
// opening another file.
void TfrmLayouts::startEditing()
{
    m_loading = true;
    for (int r = 0; r < LayoutFields::kRows; ++r) {
        m_lvCampos->topLevelItem(r)->setCheckState(
            0, LayoutFields::field(m_doc.layout(), r).ativo ? Qt::Checked : Qt::Unchecked);
    }
    m_loading = false;
    setWindowTitle(core::TranslateFill(QStringLiteral("Layouts de Saída - [%s]"), {QFileInfo(m_doc.path()).fileName()}));
    m_pages->setCurrentIndex(1);
    m_salvar->setEnabled(true);
    m_salvarComo->setEnabled(true);
    // setCurrentItem emits currentItemChanged only if the item actually changes; the explicit
    // showField covers the case where it does not.
    m_lvCampos->setCurrentItem(m_lvCampos->topLevelItem(m_row));
    showField();
    drawPreview();
}

// Rows outside 0..kRows-1, including the -1 from an empty selection, are ignored.
void TfrmLayouts::selectRow(int row)
{
    if (row < 0 || row >= LayoutFields::kRows)
        return;
    m_row = row;
    // Skipped when called from the currentItemChanged handler, where this item is already current.
    if (m_lvCampos->currentItem() != m_lvCampos->topLevelItem(row))
        m_lvCampos->setCurrentItem(m_lvCampos->topLevelItem(row));
    showField();
}

// Loads the current row into the editor. The size spinner is editable only for SizeMode::Editable
// and is hidden for SizeMode::Hidden. The fill table is hidden when the field has no values. Its
// row count is set to the number of values and every row is rebuilt, so rows from a previously
// shown field do not remain.
void TfrmLayouts::showField()
{
    const LayoutFields::Field f = LayoutFields::field(m_doc.layout(), m_row);
    m_loading = true;
    m_lbAtivo->setText(Translate(f.ativo ? QStringLiteral("Ativo") : QStringLiteral("Inativo")));
    m_speOrdem->setValue(f.posicao);
    m_speTamanho->setValue(f.tamanho);
    m_speTamanho->setReadOnly(f.sizeMode != LayoutFields::SizeMode::Editable);
    m_speTamanho->setVisible(f.sizeMode != LayoutFields::SizeMode::Hidden);
    m_vlePree->setVisible(!f.values.isEmpty());
    m_vlePree->setRowCount(int(f.values.size()));
    for (int i = 0; i < f.values.size(); ++i) {
        auto *name = new QTableWidgetItem(f.values.at(i).name);
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        m_vlePree->setItem(i, 0, name);
        m_vlePree->setItem(i, 1, new QTableWidgetItem(f.values.at(i).value));
    }
    m_loading = false;
}

// Nothing is written while widgets are being loaded or while no document is open. Only values
// present both in the field and in the table are copied. For example, with 3 values and 2 table
// rows, the third value keeps its stored text.
void TfrmLayouts::writeBack()
{
    if (m_loading || m_pages->currentIndex() != 1)
        return;
    LayoutFields::Field f = LayoutFields::field(m_doc.layout(), m_row);
    f.posicao = m_speOrdem->value();
    f.tamanho = m_speTamanho->value();
    for (int i = 0; i < f.values.size() && i < m_vlePree->rowCount(); ++i) {
        if (const QTableWidgetItem *item = m_vlePree->item(i, 1))
            f.values[i].value = item->text();
    }
    LayoutFields::apply(m_doc.layout(), m_row, f);
    // Read-only sizes follow the texts; cut texts show as stored.
    const LayoutFields::Field stored = LayoutFields::field(m_doc.layout(), m_row);
    if (stored.tamanho != f.tamanho || stored.values.size() != f.values.size()
        || !std::equal(stored.values.cbegin(), stored.values.cend(), f.values.cbegin(),
                       [](const auto &a, const auto &b) { return a.value == b.value; })) {
        showField();
    }
    drawPreview();
}

// Each mask character that rowOfLetter maps to a row is wrapped in a span with that row's colour.
// Any other character is HTML-escaped, with spaces kept as they are. The pre block keeps the
// spacing, so each character of the mask holds one column of the preview.
void TfrmLayouts::drawPreview()
{
    const QString mask = TVQ9Layout::LayoutMask(m_doc.layout());
    QString html = QStringLiteral("<pre style=\"margin:0\">");
    for (QChar c : mask) {
        const int row = LayoutFields::rowOfLetter(c);
        if (row < 0) {
            html += c == u' ' ? QStringLiteral(" ") : QString(c).toHtmlEscaped();
            continue;
        }
        html += QStringLiteral("<span style=\"color:%1\">%2</span>")
                    .arg(colourOf(LayoutFields::row(row).colour).name(), QString(c));
    }
    m_preview->setHtml(html + QStringLiteral("</pre>"));
}

// Passes the selection's start and length in characters; with no selection the length is 0 and the
// start is the cursor position.
void TfrmLayouts::updateSelectionLabel()
{
    const QTextCursor cursor = m_preview->textCursor();
    m_lbSelecao->setText(LayoutFields::selectionText(cursor.selectionStart(),
                                                     cursor.selectionEnd() - cursor.selectionStart()));
}

// Asks only while a document is being edited. Answering Yes with a failed save keeps the dialog
// open. Answering No, or a successful save, closes it.
void TfrmLayouts::reject()
{
    if (m_pages->currentIndex() == 1
        && core::fncMensagem(QStringLiteral("Salvar as alterações no layout antes de fechar?"),
                             core::BoxKind::InfoYesNo) == core::BoxButton::Yes
        && !save()) {
        return;
    }
    QDialog::reject();
}

} // namespace q9::records::ui
