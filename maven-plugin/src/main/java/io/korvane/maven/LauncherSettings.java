package io.korvane.maven;

import java.io.File;
import java.lang.reflect.Field;
import java.lang.reflect.Modifier;
import java.lang.reflect.ParameterizedType;
import java.lang.reflect.Type;
import java.util.ArrayList;
import java.util.List;

import org.apache.maven.plugin.AbstractMojo;
import org.apache.maven.plugins.annotations.Parameter;

/**
 * One parameter per key of korvane-pack's config file, named like it: the launcher's settings, then
 * korvane-pack's own keys. Every field declared here is written to the generated config when it is
 * set; a parameter left out keeps the value of the {@code config} file, or else the typical value.
 * ConfigKeysTest checks the fields and their types against the key list made from korvane-pack's
 * tables (src/test/resources/io/korvane/maven/config-keys.txt).
 */
public abstract class LauncherSettings extends AbstractMojo {
    /** The parameters that are config keys. */
    static List<Field> keyFields() {
        List<Field> fields = new ArrayList<>();
        for (Field field : LauncherSettings.class.getDeclaredFields()) {
            if (!Modifier.isStatic(field.getModifiers())) fields.add(field);
        }
        return fields;
    }

    /** Whether a key takes a path or an array of paths, which a config writes relative to its folder. */
    static boolean takesPaths(Field field) {
        Type type = field.getGenericType();
        if (type instanceof ParameterizedType) type = ((ParameterizedType) type).getActualTypeArguments()[0];
        return type == File.class;
    }

    @Parameter
    protected String minJavaVersion;
    @Parameter
    protected List<String> jvmPathList;
    @Parameter
    protected String jvmOptions;
    @Parameter
    protected List<String> classPath;
    @Parameter
    protected Boolean removeTemporaryArchives;
    @Parameter
    protected Integer extractionMode;
    @Parameter
    protected String jreSearchOrder;
    @Parameter
    protected String installSwitch;
    @Parameter
    protected String uninstallSwitch;
    @Parameter
    protected String serviceModeSwitch;
    @Parameter
    protected String workingDirectory;
    @Parameter
    protected String mainClass;
    @Parameter
    protected String appOptions;
    @Parameter
    protected String iniFileName;
    @Parameter
    protected Boolean useStartDirectory;
    @Parameter
    protected Boolean workingDirectoryFirst;
    @Parameter
    protected String serviceName;
    @Parameter
    protected String serviceDescription;
    @Parameter
    protected String serviceStartArguments;
    @Parameter
    protected String serviceStopArguments;
    @Parameter
    protected Boolean stopServiceWithExit;
    @Parameter
    protected Boolean serviceManualStart;
    @Parameter
    protected Boolean serviceInteractive;
    @Parameter
    protected Boolean allowMultipleInstances;
    @Parameter
    protected Integer stdoutMode;
    @Parameter
    protected Integer stderrMode;
    @Parameter
    protected String stdoutLogFile;
    @Parameter
    protected String stderrLogFile;
    @Parameter
    protected Integer logFilesKept;
    /** An exit code on which the launcher starts the application again; left out: off. */
    @Parameter
    protected Integer restartExitCode;
    @Parameter
    protected String restartLimitMessage;
    @Parameter
    protected Boolean forwardToRunningInstance;
    @Parameter
    protected String instanceMethod;
    @Parameter
    protected String splashTitle;
    @Parameter
    protected Boolean splashUntilWindow;
    @Parameter
    protected Integer splashSeconds;
    @Parameter
    protected Integer priorityIndex;
    @Parameter
    protected List<String> serviceDependencies;
    @Parameter
    protected String alreadyRunningMessage;
    @Parameter
    protected String fileAccessMessage;
    @Parameter
    protected String fileWriteMessage;
    @Parameter
    protected String runtimeNotFoundMessage;
    @Parameter
    protected String jvmLoadMessage;
    @Parameter
    protected String jniInterfacesMessage;
    @Parameter
    protected String jvmCreateMessage;
    @Parameter
    protected String attachThreadMessage;
    @Parameter
    protected String classNotFoundMessage;
    @Parameter
    protected String methodNotFoundMessage;
    @Parameter
    protected String instantiateMessage;
    @Parameter
    protected String stringArgumentMessage;
    @Parameter
    protected String invokeMessage;
    @Parameter
    protected String serviceInstalledMessage;
    @Parameter
    protected String serviceUninstalledMessage;
    @Parameter
    protected String serviceAlreadyInstalledMessage;
    @Parameter
    protected String serviceStartedMessage;
    @Parameter
    protected String serviceStoppedMessage;
    @Parameter
    protected String serviceFailedMessage;
    @Parameter
    protected String serviceStopTimeoutMessage;
    @Parameter
    protected String maxJavaVersion;
    @Parameter
    protected Boolean console;
    @Parameter
    protected String classDataSharing;
    @Parameter
    protected String traceHintMessage;
    @Parameter
    protected Integer serviceStopTimeout;
    @Parameter
    protected List<Integer> serviceRestartDelays;
    @Parameter
    protected Integer serviceResetPeriod;
    @Parameter
    protected Boolean serviceRestartOnExitCode;
    @Parameter
    protected Boolean serviceDelayedStart;
    @Parameter
    protected String serviceAccount;
    @Parameter
    protected Integer servicePreshutdownTimeout;
    @Parameter
    protected String serviceAdminRightsMessage;
    @Parameter
    protected String serviceExitFailureMessage;
    @Parameter
    protected List<String> addOpens;
    @Parameter
    protected List<String> addExports;
    @Parameter
    protected Boolean enableNativeAccess;
    @Parameter
    protected Boolean useJdkJavaOptions;

    /** Carries archives that are not zip files as they are (korvane-pack refuses them otherwise). */
    @Parameter
    protected Boolean allowRawArchives;

    /** Jars carried inside the launcher; left out: the project's artifact and its runtime dependencies. */
    @Parameter
    protected List<File> archives;
    @Parameter
    protected File splashBitmap;
    @Parameter
    protected File icon;

    /**
     * A Windows Java runtime carried inside the launcher and used without searching: a folder (a JDK, a JRE, a
     * jlink image) or a .zip holding one top folder.
     */
    @Parameter
    protected File runtime;
    /** Modules {@code korvane-pack modules} adds to those jdeps finds the jars need. */
    @Parameter
    protected List<String> runtimeAddModules;

    /** The version block; left out: fileVersion from the project's version, names from the POM. */
    @Parameter
    protected String fileVersion;
    @Parameter
    protected String productVersion;
    @Parameter
    protected String productName;
    @Parameter
    protected String fileDescription;
    @Parameter
    protected String companyName;
    @Parameter
    protected String copyright;

    /** The rights the launcher asks Windows for: asInvoker (left out), highestAvailable or requireAdministrator. */
    @Parameter
    protected String executionLevel;
}
