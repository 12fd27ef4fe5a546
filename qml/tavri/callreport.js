// The "key:value" lines that describe the machine, the audio set-up and the
// calls, shared by the issue report and the quality survey. The callers pass
// their context objects in, so the library keeps no state of its own.
.pragma library

function deviceLines(prefix, model) {
    var lines = []
    if (!model)
        return lines
    for (var i = 0; i < model.count(); ++i)
        lines.push(prefix + i + ":" + model.getDeviceIdByRow(i))
    return lines
}

// The computer, the user's volume and voice-detection values, the
// push-to-talk mode and the audio devices.
function machineLines(app, user, pttMode) {
    var data = []
    var info = app.systemInfo
    data.push("sys_mfc:" + (info ? info.systemManufacturer : ""))
    data.push("sys_mdl:" + (info ? info.systemModel : ""))
    data.push("vol_o:" + user.speakerVolumeAdjust)
    data.push("vol_i:" + user.volumeAdjust)
    data.push("vad_s:" + user.vadSensitivity)
    data.push("vad_f:" + user.vadNoiseFloor)
    data.push("vad_h:" + user.vadHangoverSecs)
    data.push("txm:" + pttMode)
    var capture = app.captureDevices
    var render = app.renderDevices
    data = data.concat(deviceLines("cdev_", capture), deviceLines("rdev_", render))
    data.push("rdev_sel:" + (render ? render.currentDeviceId : ""))
    data.push("cdev_sel:" + (capture ? capture.currentDeviceId : ""))
    data.push("rdev_eff:" + (render ? render.effectiveDeviceId : ""))
    data.push("cdev_eff:" + (capture ? capture.effectiveDeviceId : ""))
    return data
}

// Most distinct texts a summary line names before it only counts the rest.
var maximumNamedTexts = 4

function summaryNumber(value) {
    return String(Math.round(value * 100) / 100)
}

function summaryText(value) {
    if (value instanceof Date)
        return isNaN(value.getTime()) ? "" : value.toISOString()
    return value === undefined || value === null ? "" : String(value)
}

// A summary of the call's statistics samples, one line a value and never
// one a sample, so that an hour's call fits a report as well as a minute's:
// "cs_samples:" the number of samples, then for each value by short name
// "cs_<name>:" followed by, for a number (a yes or no counting as 1 or 0),
// "last L, min A, avg M, max B" over the samples, for a time "first F, last
// L", and for any other value the texts it took in order of first
// appearance, the first few named and the rest counted.
function callStatLines(stats) {
    var count = stats ? stats.count() : 0
    var data = ["cs_samples:" + count]
    var names = []
    var columns = {}
    for (var row = 0; row < count; ++row) {
        var values = stats.get(row, false)
        for (var name in values) {
            if (!columns.hasOwnProperty(name)) {
                names.push(name)
                columns[name] = []
            }
            columns[name].push(values[name])
        }
    }
    for (var n = 0; n < names.length; ++n) {
        var column = columns[names[n]]
        var numeric = true
        for (var i = 0; i < column.length && numeric; ++i) {
            var type = typeof column[i]
            numeric = type === "number" || type === "boolean"
        }
        if (numeric) {
            var sum = 0
            var min = Number(column[0])
            var max = min
            for (var k = 0; k < column.length; ++k) {
                var v = Number(column[k])
                sum += v
                min = Math.min(min, v)
                max = Math.max(max, v)
            }
            data.push("cs_" + names[n] + ":last " + summaryNumber(Number(column[column.length - 1]))
                      + ", min " + summaryNumber(min) + ", avg " + summaryNumber(sum / column.length)
                      + ", max " + summaryNumber(max))
            continue
        }
        var dates = true
        for (var d = 0; d < column.length && dates; ++d)
            dates = column[d] instanceof Date
        if (dates) {
            data.push("cs_" + names[n] + ":first " + summaryText(column[0]) + ", last "
                      + summaryText(column[column.length - 1]))
            continue
        }
        var texts = []
        for (var j = 0; j < column.length; ++j) {
            var text = summaryText(column[j])
            if (texts.indexOf(text) < 0)
                texts.push(text)
        }
        var line = texts.slice(0, maximumNamedTexts).join("; ")
        if (texts.length > maximumNamedTexts)
            line += "; " + (texts.length - maximumNamedTexts) + " more"
        data.push("cs_" + names[n] + ":" + line)
    }
    return data
}

function localeLines(locale) {
    return ["locale_name:" + locale.name,
            "locale_nativeCountryName:" + locale.nativeCountryName,
            "locale_nativeLanguageName:" + locale.nativeLanguageName]
}
