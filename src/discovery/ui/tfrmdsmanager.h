#pragma once

#include "discovery/dsmconfig.h"
#include "discovery/dsmmanagerrules.h"
#include "discovery/dsmsession.h"

#include <QDialog>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

namespace q9::db {
class TdmMain;
}

namespace q9::discovery::ui {

// "Procurando equipamento": lists the modules found, blinks one, changes its
// IP, shows its connection, and configures the chosen one; "Ok" returns its
// TAddFields. The protocol runs in the DsmSession, the rules in DsmManagerRules.
class TfrmDSManager : public QDialog
{
    Q_OBJECT
public:
    struct Context
    {
        QString preselectIp;         // the edited device's IP, if any
        bool upgrade = false;        // opened by the firmware upgrade
        bool advancedMode = false;   // shows the "Avançado" page
        bool localUsesDhcp = false;
        int listenMs = 2500;         // how long one discovery listens
        // Description of another connected device already using an IP; empty when none.
        std::function<QString(const QString &ip)> ipInUseBy;
    };

    TfrmDSManager(DsmSession &session, Context context, QWidget *parent = nullptr);

    // The context for a device (code 0: none) from the database; `dm` must
    // outlive the dialog.
    static Context contextFor(db::TdmMain &dm, int deviceCode, bool upgrade, bool advancedMode);
    // Shows the dialog modally on the host's networks; the chosen module, or
    // std::nullopt when the user cancelled.
    static std::optional<TAddFields> choose(db::TdmMain &dm, int deviceCode, bool upgrade,
                                             bool advancedMode, QWidget *parent = nullptr);

    // The chosen module once the dialog was accepted.
    TAddFields addFields() const { return m_result; }

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildPages();
    void refresh();
    void onItemFound(const TBroadCastItem &item);
    void onSelection();
    void onPage(int page);
    void updateButtons();
    void setStatus(const QString &text);
    const TBroadCastItem *selectedItem() const;
    QStringList otherIps(const TBroadCastItem &item) const;

    // Reads the module's settings, asking once for its password when needed,
    // then runs `then` on success.
    void readSettings(std::function<void()> then);
    void readBasic(int index, const QString &password, bool askOnFailure, std::function<void()> then);
    // The password box; the answer is remembered for the program's run.
    std::optional<QString> askPassword();
    void showSettings(const TTibboBasic &basic, const QString &password);
    void onPasswordToggled(bool checked);
    void blinkLed();
    void showConnection();
    void changeIp();
    void changeIpWith(int index, const QString &ip, const QString &password, bool askOnRefusal);
    void ok();
    void save();
    DsmForm form() const;

    DsmSession &m_session;
    Context m_context;
    QList<TBroadCastItem> m_items;
    bool m_discovering = false;
    bool m_busy = false;
    bool m_loaded = false;
    QString m_chosenPassword;
    TAddFields m_result;
    bool m_shown = false;

    QTabWidget *m_tabs = nullptr;
    QListWidget *m_list = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_refreshButton = nullptr;
    QPushButton *m_blinkButton = nullptr;
    QPushButton *m_changeIpButton = nullptr;
    QPushButton *m_connectionButton = nullptr;
    QPushButton *m_ok = nullptr;
    QLineEdit *m_name1 = nullptr;
    QLineEdit *m_name2 = nullptr;
    QCheckBox *m_usePassword = nullptr;
    QLineEdit *m_currentPassword = nullptr;
    QLabel *m_protectedLabel = nullptr;
    QCheckBox *m_dhcp = nullptr;
    QCheckBox *m_setPort = nullptr;
    QLineEdit *m_port = nullptr;
    QCheckBox *m_secure = nullptr;
};

} // namespace q9::discovery::ui
