/*
 * Carries out the channel editors' actions on a channel list: appending a numbered new row,
 * copying a chosen module's identity, filling in a unit's short name, setting a correction action,
 * and refusing division by a zero coefficient. The choose and check helpers put the current row
 * into editing through editRow and post it once they change something. chooseUnit and
 * checkDivision return without touching the row when there is nothing to do.
 */
#include "editing/channel_operations.h"

#include <QVariant>
#include <utility>
#include <vector>

#include "core/texts.h"
#include "store/channel_kinds.h"

namespace orvet {

namespace {

// edit is called only from Browse, so a row that is already being edited or inserted is written
// into as it stands and posted by the caller.
void editRow(Dataset& channels) {
    if (channels.state() == Dataset::State::Browse)
        channels.edit();
}

}  // namespace

bool correctionHasCoefficient(int code) {
    // Code 0 (no correction) and any code outside 1 to kDivide take no coefficient.
    return code >= 1 && code <= kDivide;
}

void addChannel(ConfigStore& data, const ChannelKind& kind) {
    Dataset& channels = data.*kind.dataset;
    channels.append();
    // The count is read after append, so with 3 stored rows the new row gets position 3 and the
    // type_num that channelNumber(kind, 3) gives.
    const int stored = channels.recordCount();
    channels.fieldByName(QString::fromLatin1(kind.position)).setAsInteger(stored);
    channels.fieldByName(u"type_num").setAsString(channelNumber(kind, stored));
    for (const NewRowValue& value : kind.newRow)
        channels.fieldByName(value.field).setValue(value.value());
}

void chooseModule(Dataset& channels, const Dataset& modules) {
    editRow(channels);
    const QVariant module = channels.fieldByName(u"id_device").value();
    const std::pair<const char16_t*, const char16_t*> identity[] = {
        {u"t_device", u"key"}, {u"num_iface", u"id_iface"}, {u"numdevice", u"n_on_iface"}};
    for (const auto& [field, source] : identity) {
        // A null id_device skips the lookup, and its null value is written as an unknown module's
        // would be.
        const QVariant value =
            module.isNull() ? QVariant() : modules.lookup(u"id_device", module, source);
        channels.fieldByName(field).setAsInteger(valueAsInteger(value));
    }
    channels.post();
}

void chooseUnit(Dataset& channels, const Dataset& units) {
    const QVariant unit = channels.fieldByName(u"u_measure").value();
    // A unit that valueAsInteger reads as 0 counts as none: the row is neither edited nor posted.
    if (valueAsInteger(unit) == 0)
        return;
    editRow(channels);
    channels.fieldByName(u"n_u_measure").setValue(units.lookup(u"ID_Units", unit, u"ShortName"));
    channels.post();
}

void chooseCorrection(Dataset& channels, int code) {
    editRow(channels);
    channels.fieldByName(u"act_corr").setAsInteger(code);
    // Only division gets a starting coefficient of 1, so checkDivision does not refuse it at once;
    // other codes keep whatever coefficient they had.
    if (code == kDivide)
        channels.fieldByName(u"coef_corr").setAsFloat(1);
    channels.post();
}

std::optional<Notice> checkDivision(Dataset& channels) {
    // The row changes only when the action is division and the coefficient is exactly 0.
    if (channels.fieldByName(u"act_corr").asInteger() != kDivide ||
        channels.fieldByName(u"coef_corr").asFloat() != 0)
        return std::nullopt;
    editRow(channels);
    channels.fieldByName(u"act_corr").setAsInteger(0);
    channels.post();
    return Notice::error(kDivisionByZero, texts::kError);
}

}  // namespace orvet
