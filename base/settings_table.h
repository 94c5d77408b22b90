// The settings a launcher carries in its string table: one row per setting, shared by the
// launcher (which reads them) and the packaging tool (which writes and shows them).
// Each setting is the first string of its own block of 16 string IDs.
#pragma once

#include <cstdint>

namespace korvane {

enum class SettingType : std::uint8_t {
    Text,       // stored as written
    Flag,       // true unless the first character is '0'
    Integer,    // read like atoi
    Hex,        // Java versions: major in the high 16 bits, minor in the low 16; empty reads as 0
    Scrambled,  // mainClass: hexadecimal digits of the text XORed with the scramble key
    Message,    // printf-style text with no argument
    MessageArg, // printf-style text with one "%s" argument
};

// X(id, field, type, default text, lowest, highest, list-ness, meaning). lowest and highest bound
// an Integer (both 0: no range); a List setting is ";"-separated, and a config may write it as an
// array. The README's settings table is made from these rows (base/settings_table_test.cpp).
#define KORVANE_SETTINGS(X) \
    X(1024, minJavaVersion, Hex, "0x00010005", 0, 0, One, "lowest acceptable Java version") \
    X(1040, jvmPathList, Text, "", 0, 0, List, "jvm.dll paths tried by search 0") \
    X(1056, jvmOptions, Text, "", 0, 0, One, "JVM options (INI key JvmOptions replaces it)") \
    X(1072, classPath, Text, "", 0, 0, List, "class path entries; a folder brings every .jar/.zip below it") \
    X(1088, removeTemporaryArchives, Flag, "1", 0, 0, One, "delete extracted jars after System.exit") \
    X(1104, extractionMode, Integer, "2", 0, 2, One, "0 launcher folder, 1 a sub-folder of it, 2 a sub-folder of %TEMP%") \
    X(1120, jreSearchOrder, Text, "012345678", 0, 0, One, "which runtime searches run, in order (see below)") \
    X(1136, installSwitch, Text, "-install", 0, 0, One, "switch that installs the service") \
    X(1152, uninstallSwitch, Text, "-uninstall", 0, 0, One, "switch that removes the service") \
    X(1168, serviceModeSwitch, Text, "-startlauncherinservicemode", 0, 0, One, "switch the service control manager starts the launcher with") \
    X(1184, workingDirectory, Text, "", 0, 0, One, "folder made current before the application runs") \
    X(1200, mainClass, Scrambled, "", 0, 0, One, "the main class (required; stored scrambled)") \
    X(1216, appOptions, Text, "", 0, 0, One, "default arguments (INI key AppOptions replaces it)") \
    X(1232, iniFileName, Text, "", 0, 0, One, "optional INI file beside the launcher, section \"Application Configuration\"") \
    X(1248, useStartDirectory, Flag, "1", 0, 0, One, "run in the folder the launcher was started from") \
    X(1264, workingDirectoryFirst, Flag, "0", 0, 0, One, "enter workingDirectory before the runtime search") \
    X(1280, serviceName, Text, "", 0, 0, One, "the Windows service name; empty: no service support") \
    X(1296, serviceDescription, Text, "", 0, 0, One, "the service description") \
    X(1312, serviceStartArguments, Text, "", 0, 0, One, "arguments of main when the service starts") \
    X(1328, serviceStopArguments, Text, "", 0, 0, One, "arguments of main when the service is asked to stop") \
    X(1344, stopServiceWithExit, Flag, "0", 0, 0, One, "stop the service with System.exit(0) instead of a main call") \
    X(1360, serviceManualStart, Flag, "0", 0, 0, One, "install the service to start by hand") \
    X(1376, serviceInteractive, Flag, "0", 0, 0, One, "let the service interact with the desktop") \
    X(1392, allowMultipleInstances, Flag, "0", 0, 0, One, "skip the single-instance check") \
    X(1408, stdoutMode, Integer, "0", 0, 2, One, "0 untouched, 1 to stdoutLogFile, 2 captured for error reports") \
    X(1424, stderrMode, Integer, "0", 0, 2, One, "0 untouched, 1 to stderrLogFile, 2 captured for error reports") \
    X(1440, stdoutLogFile, Text, "stdout.log", 0, 0, One, "log file of stdoutMode 1") \
    X(1456, stderrLogFile, Text, "stderr.log", 0, 0, One, "log file of stderrMode 1") \
    X(1472, splashTitle, Text, "Loading application...", 0, 0, One, "title of the splash window (bitmap from splashBitmap)") \
    X(1488, splashUntilWindow, Flag, "1", 0, 0, One, "keep the splash until the application shows a window (korvane-pack: true only with a bitmap)") \
    X(1504, splashSeconds, Integer, "0", 0, 3600, One, "close the splash after this many seconds") \
    X(1520, priorityIndex, Integer, "3", 0, 5, One, "0 real-time, 1 high, 2 above normal, 3 normal, 4 below normal, 5 idle") \
    X(1536, serviceDependencies, Text, "", 0, 0, List, "services the service depends on") \
    X(1552, alreadyRunningMessage, Message, "An instance of this program is already running.", 0, 0, One, "shown when another instance runs") \
    X(1568, fileAccessMessage, MessageArg, "Error accessing file/directory: %s", 0, 0, One, "a file or folder cannot be read (%s: which)") \
    X(1584, fileWriteMessage, MessageArg, "Error writing to file/directory: %s", 0, 0, One, "a file or folder cannot be written (%s: which)") \
    X(1600, runtimeNotFoundMessage, Message, "Unable to locate Java Runtime Environment 1.5 on this machine. " \
      "A Java runtime can be downloaded from https://adoptium.net/.", 0, 0, One, "no qualifying Java runtime found") \
    X(1616, jvmLoadMessage, MessageArg, "Unable to load JVM: %s", 0, 0, One, "jvm.dll cannot be loaded (%s: its path)") \
    X(1632, jniInterfacesMessage, MessageArg, "Unable to locate JNI interfaces in %s", 0, 0, One, "jvm.dll lacks the JNI entry points (%s: its path)") \
    X(1648, jvmCreateMessage, MessageArg, "Unable to create JVM instance using %s", 0, 0, One, "the JVM cannot be created (%s: the jvm.dll path)") \
    X(1664, attachThreadMessage, Message, "Unable to attach thread to the JVM.", 0, 0, One, "a thread cannot be attached to the JVM") \
    X(1680, classNotFoundMessage, MessageArg, "Error locating class: %s", 0, 0, One, "a class is missing (%s: which)") \
    X(1696, methodNotFoundMessage, MessageArg, "Error locating method: %s", 0, 0, One, "a method is missing (%s: which)") \
    X(1712, instantiateMessage, MessageArg, "Error instantiating object: %s", 0, 0, One, "an object cannot be made (%s: its class)") \
    X(1728, stringArgumentMessage, MessageArg, "Error assigning string argument: %s", 0, 0, One, "an argument cannot be passed (%s: which)") \
    X(1744, invokeMessage, MessageArg, "Error invoking method: %s", 0, 0, One, "a method call fails (%s: which)") \
    X(1760, serviceInstalledMessage, MessageArg, "Service installed: %s", 0, 0, One, "after -install (%s: the service name)") \
    X(1776, serviceUninstalledMessage, MessageArg, "Service uninstalled: %s", 0, 0, One, "after -uninstall (%s: the service name)") \
    X(1792, serviceAlreadyInstalledMessage, MessageArg, "Service is already installed: %s", 0, 0, One, "-install of an installed service (%s: its name)") \
    X(1808, serviceStartedMessage, MessageArg, "The %s service has started.", 0, 0, One, "event-log entry when the service starts") \
    X(1824, serviceStoppedMessage, MessageArg, "The %s service has stopped.", 0, 0, One, "event-log entry when the service stops") \
    X(1840, serviceFailedMessage, MessageArg, "The %s service failed to start.", 0, 0, One, "event-log entry when the application fails under the service") \
    X(1856, serviceStopTimeoutMessage, MessageArg, "The %s service has timed out during a stop request and will be terminated.", 0, 0, One, "event-log entry when a stop takes longer than serviceStopTimeout") \
    X(1872, maxJavaVersion, Hex, "", 0, 0, One, "highest acceptable Java version; empty: no maximum") \
    X(1888, console, Flag, "0", 0, 0, One, "a console program (template launcher-ARCH-console.exe): the caller's console, exit code, reports on stderr") \
    X(1904, addOpens, Text, "", 0, 0, List, "module/package items opened to the class path on Java 9+ (left out: the main jar's Add-Opens)") \
    X(1920, addExports, Text, "", 0, 0, List, "module/package items exported to the class path on Java 9+ (left out: the main jar's Add-Exports)") \
    X(1936, enableNativeAccess, Flag, "0", 0, 0, One, "native access for the class path on Java 22+ (left out: the main jar's Enable-Native-Access)") \
    X(1952, useJdkJavaOptions, Flag, "1", 0, 0, One, "on Java 9+ take JVM options from JDK_JAVA_OPTIONS as java does, before jvmOptions") \
    X(2000, classDataSharing, Text, "off", 0, 0, One, "auto: keep an archive of the application's classes that later starts map (Java 13 and later); off: none") \
    X(2096, traceHintMessage, MessageArg, "For a trace of every step, start the program again with the environment variable " \
      "KORVANE_TRACE=1; the trace is written to %s", 0, 0, One, "last line of the details of runtimeNotFoundMessage (%s: the file KORVANE_TRACE=1 writes)") \
    X(2400, serviceStopTimeout, Integer, "30", 1, 86400, One, "seconds a stop request may take before the service ends anyway") \
    X(2416, serviceRestartDelays, Text, "", 0, 0, List, "seconds before each restart after a failure; empty: no recovery") \
    X(2432, serviceResetPeriod, Integer, "86400", 0, 31536000, One, "seconds without failure after which the restart count starts again") \
    X(2448, serviceRestartOnExitCode, Flag, "1", 0, 0, One, "a stop with a failure exit code counts for the restart delays, not only a crash") \
    X(2464, serviceDelayedStart, Flag, "0", 0, 0, One, "start the automatic service late in boot") \
    X(2480, serviceAccount, Text, "", 0, 0, One, "account the service runs as (no password); empty: LocalSystem") \
    X(2496, servicePreshutdownTimeout, Integer, "0", 0, 3600, One, "seconds of orderly stop granted before system shutdown; 0: none") \
    X(2512, serviceAdminRightsMessage, Message, "installing a service needs administrator rights", 0, 0, One, "-install or -uninstall refused for want of rights (the system's text follows)") \
    X(2528, serviceExitFailureMessage, MessageArg, "The %s service has stopped with a failure.", 0, 0, One, "event-log entry when the application ends with a failure while no stop was asked (the exit code follows)") \
    X(2544, logFilesKept, Integer, "1", 0, 99, One, "earlier log files of stdoutMode/stderrMode 1 kept as NAME.1 (the last start's) to NAME.N; 0: each start empties the log") \
    X(2560, forwardToRunningInstance, Flag, "0", 0, 0, One, "with allowMultipleInstances off: a second start hands its folder and arguments to the running instance and ends with 0") \
    X(2576, instanceMethod, Text, "", 0, 0, One, "class and static method void name(String folder, String[] args) the running instance calls for each forwarded start; empty: it only comes forward") \
    X(2592, restartExitCode, Integer, "", 1, 2147483647, One, "an exit code (System.exit) on which the launcher starts the application again with the same arguments; empty: off") \
    X(2608, restartLimitMessage, MessageArg, "The application asked to be restarted %s times in a row and is not started again.", 0, 0, One, "shown when restartExitCode ends the application once more after 10 restarts in a row (%s: the count)")


enum SettingId : unsigned {
#define KORVANE_SETTING_ID(id, field, ...) id_##field = id,
    KORVANE_SETTINGS(KORVANE_SETTING_ID)
#undef KORVANE_SETTING_ID
};

enum class SettingShape : std::uint8_t { One, List };

struct SettingInfo {
    unsigned id;
    const char* field;
    SettingType type;
    const char* defaultText;
    std::int32_t lowest;
    std::int32_t highest;
    SettingShape shape;
    const char* meaning;

    constexpr bool hasRange() const { return lowest != 0 || highest != 0; }
    constexpr bool inRange(long long value) const { return !hasRange() || (value >= lowest && value <= highest); }
    constexpr bool isList() const { return shape == SettingShape::List; }
};

inline constexpr SettingInfo settingTable[] = {
#define KORVANE_SETTING_ROW(id, field, type, def, lowest, highest, shape, meaning) \
    {id, #field, SettingType::type, def, lowest, highest, SettingShape::shape, meaning},
    KORVANE_SETTINGS(KORVANE_SETTING_ROW)
#undef KORVANE_SETTING_ROW
};

// The row of a setting; at compile time where the launcher needs one fact of it.
constexpr const SettingInfo& settingInfo(SettingId id) {
    for (const SettingInfo& info : settingTable) {
        if (info.id == id) return info;
    }
    return settingTable[0];
}

// Resources the packaging tool writes beside the settings.
inline constexpr unsigned archiveResourceId = 16000; // RT_RCDATA
inline constexpr unsigned runtimeResourceId = 16001; // RT_RCDATA: a Java runtime the launcher carries
inline constexpr unsigned splashBitmapId = 8000;     // RT_BITMAP

} // namespace korvane
