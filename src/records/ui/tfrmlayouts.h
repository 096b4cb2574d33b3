#pragma once

#include "records/layoutdocument.h"

#include <QDialog>

class QAction;
class QLabel;
class QSpinBox;
class QStackedWidget;
class QTableWidget;
class QTextEdit;
class QTreeWidget;

namespace q9::records::ui {

// "Layouts de Saída": edits a layout file field by field with a coloured
// preview of the line. The rows, the field editor's values and how an edit is
// written back are LayoutFields'; the file is LayoutDocument's.
class TfrmLayouts : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmLayouts(QWidget *parent = nullptr);

    // "Abrir Layout" with this file (also the start with a ".layQ9" argument).
    bool openFile(const QString &path);
    // "Novo Layout" for this file; nothing is written until a save.
    void newFile(const QString &path);
    bool save();
    bool saveAs(const QString &path);

    const LayoutDocument &document() const { return m_doc; }
    int selectedRow() const { return m_row; }
    void selectRow(int row);

    void reject() override;

private:
    void askNew();
    void askOpen();
    void askSaveAs();
    void startEditing();
    void showField();
    void writeBack();
    void drawPreview();
    void updateSelectionLabel();

    LayoutDocument m_doc;
    int m_row = 0;
    bool m_loading = false;
    QStackedWidget *m_pages = nullptr;
    QTreeWidget *m_lvCampos = nullptr;
    QLabel *m_lbAtivo = nullptr;
    QSpinBox *m_speOrdem = nullptr;
    QSpinBox *m_speTamanho = nullptr;
    QTableWidget *m_vlePree = nullptr;
    QTextEdit *m_preview = nullptr;
    QLabel *m_lbSelecao = nullptr;
    QAction *m_salvar = nullptr;
    QAction *m_salvarComo = nullptr;
};

} // namespace q9::records::ui
