package io.korvane.maven;

import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.nio.file.Files;
import java.nio.file.StandardCopyOption;
import java.util.Locale;

import org.apache.maven.plugin.MojoExecutionException;

/** The korvane-pack this plugin carries for each build machine, and the launcher templates. */
final class PackTool {
    static final String[] PLATFORMS = {"linux-x64", "linux-arm64", "macos-x64", "macos-arm64", "windows-x64"};
    private static final String RESOURCES = "/io/korvane/maven/korvane-pack/";

    private PackTool() {
    }

    /** The platform name for a machine's os.name and os.arch, or null when none is carried for it. */
    static String platformOf(String osName, String osArch) {
        String os = osName.toLowerCase(Locale.ROOT);
        String arch = osArch.toLowerCase(Locale.ROOT);
        boolean x64 = arch.equals("amd64") || arch.equals("x86_64");
        boolean arm64 = arch.equals("aarch64") || arch.equals("arm64");
        if (os.startsWith("linux")) return x64 ? "linux-x64" : arm64 ? "linux-arm64" : null;
        if (os.startsWith("mac os x") || os.startsWith("darwin")) return x64 ? "macos-x64" : arm64 ? "macos-arm64" : null;
        if (os.startsWith("windows")) return x64 ? "windows-x64" : null;
        return null;
    }

    static String executableName(String platform) {
        return platform.startsWith("windows") ? "korvane-pack.exe" : "korvane-pack";
    }

    /**
     * Writes this machine's korvane-pack and the templates into {@code folder} (the tool
     * finds the templates in the folder "templates" beside itself) and returns the tool.
     */
    static File extract(File folder) throws MojoExecutionException {
        String osName = System.getProperty("os.name"), osArch = System.getProperty("os.arch");
        String platform = platformOf(osName, osArch);
        String name = platform == null ? null : executableName(platform);
        if (platform == null || PackTool.class.getResource(RESOURCES + platform + "/" + name) == null) {
            throw new MojoExecutionException("korvane-maven-plugin carries no korvane-pack for os.name=\"" + osName
                    + "\" os.arch=\"" + osArch + "\" (it carries " + String.join(", ", carried())
                    + "); set <korvanePack> to a korvane-pack built for this machine");
        }
        File tool = new File(folder, platform + "/" + name);
        copy(RESOURCES + platform + "/" + name, tool);
        for (String template : new String[] {"launcher-x64.exe", "launcher-x86.exe", "launcher-x64-console.exe",
                "launcher-x86-console.exe"}) {
            copy(RESOURCES + "templates/" + template, new File(tool.getParentFile(), "templates/" + template));
        }
        if (!tool.setExecutable(true)) throw new MojoExecutionException("cannot make " + tool + " executable");
        return tool;
    }

    private static String[] carried() {
        java.util.List<String> found = new java.util.ArrayList<>();
        for (String platform : PLATFORMS) {
            if (PackTool.class.getResource(RESOURCES + platform + "/" + executableName(platform)) != null) found.add(platform);
        }
        return found.isEmpty() ? new String[] {"none"} : found.toArray(new String[0]);
    }

    private static void copy(String resource, File target) throws MojoExecutionException {
        try (InputStream in = PackTool.class.getResourceAsStream(resource)) {
            if (in == null) throw new MojoExecutionException("korvane-maven-plugin lacks its resource " + resource);
            Files.createDirectories(target.getParentFile().toPath());
            // Beside the target and renamed, so that parallel executions never see half a file.
            File temporary = File.createTempFile(target.getName(), ".part", target.getParentFile());
            Files.copy(in, temporary.toPath(), StandardCopyOption.REPLACE_EXISTING);
            Files.move(temporary.toPath(), target.toPath(), StandardCopyOption.REPLACE_EXISTING);
        } catch (IOException e) {
            throw new MojoExecutionException("cannot write " + target + ": " + e.getMessage(), e);
        }
    }
}
