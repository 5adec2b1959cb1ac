#pragma once

#include <QString>
#include <QVariant>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "core/notice.h"
#include "store/device_codes.h"

namespace orvet {

class Dataset;
class ConfigStore;
struct ChannelKind;

// Correction actions of analog and counting inputs (act_corr). The configurator stores the
// code and the coefficient; the device applies them.
struct Correction {
    QString item;     // the menu item and the button's hint
    QString caption;  // the button's caption
};
inline const std::array<Correction, 5> kCorrections = {{
    {QStringLiteral("Нет"), QStringLiteral("...")},
    {QStringLiteral("Прибавить"), QStringLiteral("+")},
    {QStringLiteral("Вычесть"), QStringLiteral("-")},
    {QStringLiteral("Умножить"), QStringLiteral("*")},
    {QStringLiteral("Разделить"), QStringLiteral("/")},
}};
// A correction with a coefficient: codes 1 to 4.
bool correctionHasCoefficient(int code);

inline const QString kDivisionByZero = QStringLiteral("Деление на ноль");

// Appends a channel to the list of `kind` (which gives it the current USPD) with the values of
// a new channel of that kind, numbered after the stored channels of the kind: position n and
// type_num letter + (n + 1), where n counts the stored rows (a pending row is posted first;
// the new one is not counted). The row stays pending. Throws StoreError.
void addChannel(ConfigStore& data, const ChannelKind& kind);

// A module was chosen for the current channel of `channels` (its id_device, written by the
// list's binding): puts the row into editing, copies the module's type key, interface number
// and number on the interface from the module list `modules` (t_device := key, num_iface :=
// id_iface, numdevice := n_on_iface; 0 for a module the list does not hold) and posts.
void chooseModule(Dataset& channels, const Dataset& modules);
// The unit list closed: with a unit set (u_measure not 0) its short name from `units`
// (Unit_Measure) goes to n_u_measure and the row is posted; with none nothing changes.
void chooseUnit(Dataset& channels, const Dataset& units);
// A correction action was chosen from the menu: act_corr := `code`, "Разделить" also sets the
// coefficient to 1; the row is posted.
void chooseCorrection(Dataset& channels, int code);
// The focus left the conversion group: a division by a coefficient of 0 is refused and the
// action goes back to 0 (the row is posted, the coefficient stays 0). The refusal, for the
// caller to show: "Деление на ноль", caption "Ошибка"; none when nothing was refused.
std::optional<Notice> checkDivision(Dataset& channels);

}  // namespace orvet
