package io.korvane.maven;

import java.io.BufferedReader;
import java.io.File;
import java.io.IOException;
import java.io.InputStreamReader;
import java.lang.reflect.Field;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.util.ArrayList;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Set;
import java.util.jar.JarFile;
import java.util.jar.Manifest;

import org.apache.maven.artifact.Artifact;
import org.apache.maven.plugin.MojoExecution;
import org.apache.maven.plugin.MojoExecutionException;
import org.apache.maven.plugin.MojoFailureException;
import org.apache.maven.plugins.annotations.Component;
import org.apache.maven.plugins.annotations.LifecyclePhase;
import org.apache.maven.plugins.annotations.Mojo;
import org.apache.maven.plugins.annotations.Parameter;
import org.apache.maven.plugins.annotations.ResolutionScope;
import org.apache.maven.project.MavenProject;
import org.apache.maven.project.MavenProjectHelper;
import org.eclipse.aether.RepositorySystem;
import org.eclipse.aether.RepositorySystemSession;
import org.eclipse.aether.artifact.DefaultArtifact;
import org.eclipse.aether.resolution.ArtifactRequest;
import org.eclipse.aether.resolution.ArtifactResolutionException;

/** Makes a Windows launcher for the project with korvane-pack. */
@Mojo(name = "pack", defaultPhase = LifecyclePhase.PACKAGE, requiresDependencyResolution = ResolutionScope.RUNTIME,
        threadSafe = true)
public class PackMojo extends LauncherSettings {
    @Parameter(defaultValue = "${project}", readonly = true, required = true)
    private MavenProject project;

    @Parameter(defaultValue = "${mojoExecution}", readonly = true, required = true)
    private MojoExecution execution;

    @Component
    private MavenProjectHelper projectHelper;

    @Component
    private RepositorySystem repositorySystem;

    @Parameter(defaultValue = "${repositorySystemSession}", readonly = true, required = true)
    private RepositorySystemSession repositorySession;

    /**
     * The classifier of the OpenJFX (org.openjfx) jars packed in place of the build machine's
     * (linux, linux-aarch64, mac, mac-aarch64): the launcher runs on Windows.
     */
    @Parameter(property = "korvane.javafxClassifier", defaultValue = "win", required = true)
    private String javafxClassifier;

    /** A korvane-pack config file; the parameters set in the POM override its keys. */
    @Parameter
    private File config;

    @Parameter(defaultValue = "${project.build.directory}/${project.build.finalName}.exe", required = true)
    private File output;

    /** x64 or x86. */
    @Parameter(defaultValue = "x64", required = true)
    private String arch;

    /** Another launcher template instead of the one carried for {@code arch}. */
    @Parameter
    private File template;

    @Parameter(defaultValue = "false")
    private boolean dropSignature;

    /** A korvane-pack to run instead of the one this plugin carries for the build machine. */
    @Parameter(property = "korvane.pack")
    private File korvanePack;

    @Parameter(property = "korvane.skip", defaultValue = "false")
    private boolean skip;

    /** Attaches the launcher to the project (type exe), so that install and deploy carry it. */
    @Parameter(defaultValue = "false")
    private boolean attach;

    @Parameter
    private String classifier;

    @Override
    public void execute() throws MojoExecutionException, MojoFailureException {
        if (skip) {
            getLog().info("Skipping the launcher " + output.getName());
            return;
        }
        ConfigText text = new ConfigText();
        List<Field> settings = LauncherSettings.keyFields();
        Set<String> given = new LinkedHashSet<>();
        for (Field field : settings) {
            if (value(field) != null) given.add(field.getName());
        }
        if (config != null) {
            try {
                text.copyFrom(Files.readAllLines(config.toPath(), StandardCharsets.UTF_8), config.getAbsoluteFile().getParentFile(), given);
            } catch (IOException e) {
                throw new MojoExecutionException("cannot read the config " + config + ": " + e.getMessage(), e);
            }
        }
        for (Field field : settings) {
            Object value = value(field);
            if (value != null) text.add(field.getName(), value);
        }
        addProjectDefaults(text);

        File folder = new File(project.getBuild().getDirectory(), "korvane-pack");
        File generated = new File(folder, execution.getExecutionId() + ".toml");
        File tool = korvanePack != null ? korvanePack : PackTool.extract(folder);
        List<String> command = new ArrayList<>();
        command.add(tool.getAbsolutePath());
        command.add("build");
        command.add(generated.getAbsolutePath());
        command.add("-o");
        command.add(output.getAbsolutePath());
        command.add("--arch");
        command.add(arch);
        if (template != null) {
            command.add("--template");
            command.add(template.getAbsolutePath());
        }
        if (dropSignature) command.add("--drop-signature");
        try {
            Files.createDirectories(folder.toPath());
            Files.createDirectories(output.getAbsoluteFile().getParentFile().toPath());
            Files.write(generated.toPath(), text.text().getBytes(StandardCharsets.UTF_8));
        } catch (IOException e) {
            throw new MojoExecutionException("cannot write " + generated + ": " + e.getMessage(), e);
        }
        run(command);
        getLog().info("Launcher " + output + " (" + arch + ")");
        if (attach) projectHelper.attachArtifact(project, "exe", classifier, output);
    }

    private void addProjectDefaults(ConfigText text) throws MojoExecutionException {
        Set<String> keys = text.keys();
        if (!keys.contains("archives")) {
            List<File> jars = new ArrayList<>();
            jars.add(projectJar());
            for (Artifact dependency : project.getArtifacts()) {
                if (!dependency.getArtifactHandler().isAddedToClasspath() || dependency.getFile() == null) continue;
                File jar = windowsJar(dependency);
                if (!jars.contains(jar)) jars.add(jar);
            }
            text.add("archives", jars);
        }
        if (!keys.contains("mainClass")) {
            String mainClass = manifestMainClass(projectJar());
            if (mainClass == null) {
                throw new MojoExecutionException("no mainClass given, and " + projectJar().getName()
                        + " has no Main-Class in its manifest");
            }
            text.add("mainClass", mainClass);
        }
        String version = ProjectVersion.fourNumbers(project.getVersion());
        if (!keys.contains("fileVersion") && !keys.contains("productVersion") && version != null) text.add("fileVersion", version);
        String name = project.getName() != null ? project.getName() : project.getArtifactId();
        if (!keys.contains("productName")) text.add("productName", name);
        if (!keys.contains("fileDescription")) {
            text.add("fileDescription", project.getDescription() != null ? project.getDescription().trim() : name);
        }
        if (!keys.contains("companyName") && project.getOrganization() != null && project.getOrganization().getName() != null) {
            text.add("companyName", project.getOrganization().getName());
        }
    }

    // An OpenJFX jar of the build machine's natives: the one for Windows, resolved as Maven resolves
    // the project's dependencies.
    private File windowsJar(Artifact dependency) throws MojoExecutionException {
        String classifier = JavafxArtifacts.replacementClassifier(dependency.getGroupId(), dependency.getClassifier(),
                javafxClassifier);
        if (classifier == null) return dependency.getFile();
        DefaultArtifact windows = new DefaultArtifact(dependency.getGroupId(), dependency.getArtifactId(), classifier,
                dependency.getArtifactHandler().getExtension(), dependency.getVersion());
        try {
            File jar = repositorySystem.resolveArtifact(repositorySession,
                    new ArtifactRequest(windows, project.getRemoteProjectRepositories(), null)).getArtifact().getFile();
            getLog().info("OpenJFX: " + windows + " in place of " + dependency.getId());
            return jar;
        } catch (ArtifactResolutionException e) {
            throw new MojoExecutionException("cannot resolve " + windows + " (javafxClassifier " + javafxClassifier
                    + ") in place of " + dependency.getId() + ": " + e.getMessage(), e);
        }
    }

    private File projectJar() throws MojoExecutionException {
        File jar = project.getArtifact().getFile();
        if (jar == null || !jar.isFile()) {
            throw new MojoExecutionException("the project's jar is not built yet: run korvane:pack in the package phase"
                    + " after the jar, or give archives and mainClass");
        }
        return jar;
    }

    private static String manifestMainClass(File jar) throws MojoExecutionException {
        try (JarFile file = new JarFile(jar)) {
            Manifest manifest = file.getManifest();
            return manifest == null ? null : manifest.getMainAttributes().getValue("Main-Class");
        } catch (IOException e) {
            throw new MojoExecutionException("cannot read " + jar + ": " + e.getMessage(), e);
        }
    }

    // korvane-pack says what is wrong in one line starting with "korvane-pack: "; that line is the
    // build failure, and the rest of its output goes to the log.
    private void run(List<String> command) throws MojoExecutionException, MojoFailureException {
        Process process;
        try {
            process = new ProcessBuilder(command).redirectErrorStream(true).start();
        } catch (IOException e) {
            throw new MojoExecutionException("cannot run " + command.get(0) + ": " + e.getMessage(), e);
        }
        String message = null;
        try (BufferedReader out = new BufferedReader(new InputStreamReader(process.getInputStream(), StandardCharsets.UTF_8))) {
            for (String line; (line = out.readLine()) != null;) {
                if (message == null && line.startsWith("korvane-pack: ")) {
                    message = line;
                } else {
                    getLog().info(line);
                }
            }
            int status = process.waitFor();
            if (status != 0) {
                throw new MojoFailureException(message != null ? message : "korvane-pack failed with exit code " + status);
            }
        } catch (IOException e) {
            throw new MojoExecutionException("cannot read korvane-pack's output: " + e.getMessage(), e);
        } catch (InterruptedException e) {
            process.destroy();
            Thread.currentThread().interrupt();
            throw new MojoExecutionException("interrupted while korvane-pack ran", e);
        }
    }

    private Object value(Field field) {
        try {
            Object value = field.get(this);
            return value instanceof List && ((List<?>) value).isEmpty() ? null : value;
        } catch (IllegalAccessException e) {
            throw new IllegalStateException(e);
        }
    }
}
