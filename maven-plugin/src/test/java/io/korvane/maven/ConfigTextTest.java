package io.korvane.maven;

import static org.junit.Assert.assertEquals;

import java.io.File;
import java.util.Arrays;
import java.util.Collections;
import java.util.HashSet;
import java.util.List;

import org.junit.Test;

public class ConfigTextTest {
    private static final File FOLDER = new File("/work/app").getAbsoluteFile();
    private static final List<String> CONFIG = Arrays.asList(
            "# the application",
            "mainClass = \"com.example.Main\"",
            "archives = [",
            "  \"lib/a.jar\",   # [not a bracket]",
            "  '/abs/b.jar',",
            "]",
            "jvmOptions = \"-Dx=[1]\"",
            "icon = \"app.ico\"",
            "stdoutMode = 1");

    private static String copied(String... overridden) {
        ConfigText text = new ConfigText();
        text.copyFrom(CONFIG, FOLDER, new HashSet<>(Arrays.asList(overridden)));
        return text.text();
    }

    @Test
    public void keepsAssignmentsAndMakesPathsAbsolute() {
        String path = new File(FOLDER, "lib/a.jar").getAbsolutePath();
        assertEquals("# the application\n"
                + "mainClass = \"com.example.Main\"\n"
                + "archives = [\n"
                + "  " + ConfigText.quote(path) + ",   # [not a bracket]\n"
                + "  \"/abs/b.jar\",\n"
                + "]\n"
                + "jvmOptions = \"-Dx=[1]\"\n"
                + "icon = " + ConfigText.quote(new File(FOLDER, "app.ico").getAbsolutePath()) + "\n"
                + "stdoutMode = 1\n", copied());
    }

    @Test
    public void overriddenKeysAreDroppedWholeIncludingMultiLineArrays() {
        assertEquals("# the application\n"
                + "jvmOptions = \"-Dx=[1]\"\n"
                + "stdoutMode = 1\n", copied("mainClass", "archives", "icon"));
    }

    @Test
    public void recordsWhichKeysAreSet() {
        ConfigText text = new ConfigText();
        text.copyFrom(CONFIG, FOLDER, Collections.singleton("stdoutMode"));
        text.add("stdoutMode", 2);
        assertEquals(new HashSet<>(Arrays.asList("mainClass", "archives", "jvmOptions", "icon", "stdoutMode")), text.keys());
    }

    @Test
    public void theRuntimeIsAPathMadeAbsoluteWhetherTheConfigOrAParameterGivesIt() {
        ConfigText text = new ConfigText();
        text.copyFrom(Arrays.asList("runtime = \"../jdk-21/\"", "runtimeAddModules = [\"jdk.crypto.ec\"]"), FOLDER,
                Collections.<String>emptySet());
        assertEquals("runtime = " + ConfigText.quote(new File(FOLDER, "../jdk-21/").getAbsolutePath()) + "\n"
                + "runtimeAddModules = [\"jdk.crypto.ec\"]\n", text.text());
        ConfigText given = new ConfigText();
        given.add("runtime", new File("jre.zip"));
        given.add("runtimeAddModules", Arrays.asList("jdk.localedata", "java.naming"));
        assertEquals("runtime = " + ConfigText.quote(new File("jre.zip").getAbsolutePath()) + "\n"
                + "runtimeAddModules = [\"jdk.localedata\", \"java.naming\"]\n", given.text());
    }

    @Test
    public void writesTomlLiterals() {
        Object[][] cases = {
            {Boolean.TRUE, "true"},
            {42, "42"},
            {"a \"b\" c\\d", "\"a \\\"b\\\" c\\\\d\""},
            {"tab\there", "\"tab\\u0009here\""},
            {Arrays.asList("x", "y"), "[\"x\", \"y\"]"},
        };
        for (Object[] row : cases) assertEquals(String.valueOf(row[0]), row[1], ConfigText.literal(row[0]));
    }
}
