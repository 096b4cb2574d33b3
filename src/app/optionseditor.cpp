/*
 * Converts between the stored option record and the options form. open fills the form from a
 * record plus the devices that take ranges, and apply writes the form back over a copy of a
 * record. save runs apply, SaveOptions and the per-device range flags inside one transaction, and
 * on any failure restores the earlier record to the in-memory options. The remaining helpers
 * decide which devices show range boxes, whether the form may be saved, how secret fields are
 * cleaned and when the GPRS notice applies.
 */
#include "app/optionseditor.h"

#include "app/accesslock.h"
#include "core/errorlog.h"
#include "db/tdmmain.h"
#include "device/deviceregistry.h"
#include "kernel/records.h"

#include <QFileInfo>

namespace q9::app {

namespace {

// Oracle stores an empty text as one blank.
QString storedText(const QString &text, bool oracle)
{
    // A single blank becomes empty only when oracle is set; otherwise " " is kept as a real value.
    return oracle && text == QStringLiteral(" ") ? QString() : text;
}

} // namespace

OptionsForm OptionsEditor::open(const db::Q9OptionsData &o, QList<RangeDevice> devices, bool oracle)
{
    OptionsForm f;
    f.gravaBanco = o.GravaBanco;
    f.gravaTxt = o.GravaTxt;
    f.tempoDisplay = o.TempoDisplay;
    // Stored 0 (an old default), 3 and 4 release both sides.
    f.bothSides = o.LiberacaoGiro == 0 || o.LiberacaoGiro >= 3;
    f.release = o.LiberacaoGiro == 1 || o.LiberacaoGiro == 3 ? OptionsForm::ByDatabaseStatus : OptionsForm::ByRequest;
    // While ApbEnabled() holds, the release shows as by request whatever value is stored.
    if (o.ApbEnabled())
        f.release = OptionsForm::ByRequest;
    f.msgUpStyle = o.MsgUpStyle;
    f.msgUp = o.MsgUp;
    f.msgDownStyle = o.MsgDownStyle;
    f.msgDown = o.MsgDown;
    f.autoCadastro = o.AutoCadastro;
    f.serverDateTime = o.ServerDateTime;
    f.sincronizar = o.Sincronizar;
    f.apbEntrySaida = o.ApbEntrySaida;
    f.apbTime = o.ApbTime;
    // The time box is ticked for any time after 00:00:00.
    f.apbTimeChecked = o.ApbTime > QTime(0, 0);
    f.onDetectOff = o.OnDetectOff;
    f.iconSize = o.IconSize;
    f.viewLista = o.ViewLista;
    f.hasPassword = !storedText(o.PasswordHash, oracle).isEmpty();
    f.hasAnswer = !storedText(o.SecretAnswerHash, oracle).trimmed().isEmpty();
    f.question = storedText(o.SecretQuestion, oracle);
    // A requirement without a password could never be met; one with a
    // password stays, on every engine.
    f.passRequired = o.PassRequired && f.hasPassword;
    f.advancedMode = o.AdvancedMode;
    f.showId = o.ShowId;
    f.rangesEnabled = o.Version >= kRangesVersion;
    f.devices = std::move(devices);
    // The ranges box is on when at least one device is checked.
    for (const RangeDevice &d : std::as_const(f.devices))
        f.rangesOn = f.rangesOn || d.checked;
    f.updateMode = o.UpdateMode;
    f.help = o.Help;
    f.nivelSecBio = o.NivelSecBio;
    f.searchTimeout = o.SearchTimeout;
    f.hamster = o.Hamster;
    // The language is the position of the file name in kLanguageFiles; an unknown file gives -1,
    // which is raised to 0.
    f.language = std::max(0, int(kLanguageFiles.indexOf(QFileInfo(o.LanguageFile).fileName())));
    return f;
}

db::Q9OptionsData OptionsEditor::apply(const OptionsForm &f, db::Q9OptionsData o)
{
    o.GravaBanco = f.gravaBanco;
    o.GravaTxt = f.gravaTxt;
    o.TempoDisplay = f.tempoDisplay;
    // This reverses the decoding in open: by request with both sides gives 2 + 2 = 4, so a stored
    // 0 is saved back as 4.
    o.LiberacaoGiro = (f.release == OptionsForm::ByDatabaseStatus ? 1 : 2) + (f.bothSides ? 2 : 0);
    o.MsgUpStyle = f.msgUpStyle;
    // Display texts are cut to the stored length.
    o.MsgUp = f.msgUp.left(db::TQ9Options::kMaxDisplayText);
    o.MsgDownStyle = f.msgDownStyle;
    o.MsgDown = f.msgDown.left(db::TQ9Options::kMaxDisplayText);
    o.AutoCadastro = f.autoCadastro;
    o.ServerDateTime = f.serverDateTime;
    o.Sincronizar = f.sincronizar;
    // A time of 00:00:00 is no time block; with neither box re-entry control is off.
    const bool timeBlock = f.apbTimeChecked && f.apbTime > QTime(0, 0);
    o.ApbEntrySaida = f.apbEntrySaida;
    o.ApbTime = timeBlock ? f.apbTime : QTime(0, 0);
    o.OnDetectOff = f.onDetectOff;
    o.IconSize = f.iconSize;
    o.ViewLista = f.viewLista;
    o.PassRequired = f.passRequired;
    // An empty new password keeps the stored hash. A new one is cut to kMaxPassword before
    // hashing.
    if (!f.newPassword.isEmpty())
        o.PasswordHash = db::TQ9Options::hashSecret(f.newPassword.left(db::TQ9Options::kMaxPassword));
    const QString question = f.question.trimmed().left(db::TQ9Options::kMaxSecret);
    o.SecretQuestion = question;
    if (question.isEmpty())
        o.SecretAnswerHash.clear(); // an answer to no question is never asked for
    else if (!f.newAnswer.trimmed().isEmpty())
        o.SecretAnswerHash = db::TQ9Options::hashSecret(
            db::TQ9Options::answerKey(f.newAnswer.left(db::TQ9Options::kMaxSecret)));
    o.AdvancedMode = f.advancedMode;
    o.ShowId = f.showId;
    o.UpdateMode = f.updateMode;
    o.Help = f.help;
    o.NivelSecBio = f.nivelSecBio;
    o.SearchTimeout = f.searchTimeout;
    o.Hamster = f.hamster;
    // A language index out of range falls back to the first file.
    o.LanguageFile = kLanguageFiles.value(f.language, kLanguageFiles.first());
    return o;
}

bool OptionsEditor::takesRanges(int model, int firmware)
{
    // ModeloAfd never takes ranges, whatever its firmware. Other models need firmware above
    // kRangesFirmware unless they are ModeloSenvia or ModeloPravo.
    if (model == kernel::ModeloAfd)
        return false;
    return firmware > kRangesFirmware || model == kernel::ModeloSenvia || model == kernel::ModeloPravo;
}

QList<RangeDevice> OptionsEditor::rangeDevices(const device::DeviceRegistry &registry)
{
    QList<RangeDevice> list;
    for (int code : registry.codes()) {
        const device::TThreadData *rec = registry.record(code);
        // Codes without a record, and devices that take no ranges, are left out; firmware that is
        // not a number reads as 0.
        if (!rec || !takesRanges(rec->configuration.Modelo, rec->configuration.Firmware.toInt()))
            continue;
        list.append({rec->code, rec->configKey, rec->description, rec->configuration.Faixa});
    }
    return list;
}

bool OptionsEditor::canSave(const OptionsForm &f)
{
    // Without the requirement, any form may be saved. With it, a password, new or stored, is
    // always needed, and a question and an answer must come together: either one alone blocks
    // saving. A stored answer counts only while a question is set.
    if (!f.passRequired)
        return true;
    const bool password = !f.newPassword.isEmpty() || f.hasPassword;
    const bool question = !f.question.trimmed().isEmpty();
    const bool answer = !f.newAnswer.trimmed().isEmpty() || (f.hasAnswer && question);
    if (question || answer)
        return question && answer && password;
    return password;
}

bool OptionsEditor::cleanSecretField(QString &text)
{
    QString clean = text;
    // Every occurrence of AccessLock::kRefused is removed and a lone blank is cleared; the return
    // value says whether the caller's text changed.
    clean.remove(AccessLock::kRefused);
    if (clean == QStringLiteral(" "))
        clean.clear();
    const bool changed = clean != text;
    text = clean;
    return changed;
}

db::ExecResult OptionsEditor::save(db::TdmMain &dm, db::TQ9Options &options, const OptionsForm &form)
{
    // A required new password must pass AccessLock's check before any transaction is opened.
    if (form.passRequired && !form.newPassword.isEmpty()
        && AccessLock::checkPassword(form.newPassword) != AccessLock::NewPassword::Saved)
        return db::ExecResult::failure(QStringLiteral("password refused"));
    // The current record is kept so the in-memory options can be put back on failure.
    const db::Q9OptionsData before = options.data();
    db::TransactionGuard transaction(dm);
    if (!transaction.active())
        return db::ExecResult::failure(QStringLiteral("no transaction"));
    options.setData(apply(form, before));
    db::ExecResult result = options.SaveOptions(dm);
    if (result && form.rangesEnabled) {
        for (const RangeDevice &d : form.devices) {
            // Each listed device's KV21 row gets 1 only when both the ranges box and its own box
            // are on, and 0 otherwise; the first failing update stops the loop.
            result = dm.ExecSQL(QStringLiteral("UPDATE KV21 SET KV21_BL_FAIXA = ? WHERE KV21_AT_COD = ?"),
                                {int(form.rangesOn && d.checked), d.configKey});
            if (!result)
                break;
        }
    }
    if (result)
        result = transaction.commit();
    // On any failure, including a failed commit, options returns to the record read before apply.
    if (!result)
        options.setData(before);
    return result;
}

db::ExecResult OptionsEditor::restoreDefaults(db::TdmMain &dm, db::TQ9Options &options,
                                             const std::function<bool()> &writeStartMode)
{
    const db::ExecResult result = options.RestoreDefaultOptions(dm);
    // writeStartMode is optional and runs only after the defaults are restored. Its failure is
    // logged but does not change the result.
    if (result && writeStartMode && !writeStartMode())
        core::LogError(QStringLiteral("EStartMode"), QStringLiteral("start mode 0 not written"),
                       QStringLiteral("Padrão"));
    return result;
}

QString OptionsEditor::gprsNotice(const OptionsForm &form, const device::DeviceRegistry &registry)
{
    // The notice applies only when onDetectOff is 2 and at least one registered device
    // communicates by GPRS; the first such device is enough.
    if (form.onDetectOff != 2)
        return {};
    for (int code : registry.codes()) {
        const device::TThreadData *rec = registry.record(code);
        if (rec && rec->commType == kernel::ComGprs)
            return QStringLiteral("O recurso de coleta de registros automática não funcionará nos equipamentos GPRS.");
    }
    return {};
}

} // namespace q9::app
