package io.korvane.maven;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertNotNull;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStream;
import java.io.InputStreamReader;
import java.lang.reflect.Field;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Collections;
import java.util.HashMap;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

import org.junit.Test;

/**
 * The plugin's key parameters against config-keys.txt, the list of korvane-pack's config keys that
 * pack_test makes from the launcher's settings table and korvane-pack's own key table.
 */
public class ConfigKeysTest {
    // The Java type of a parameter for each kind of value in the list.
    private static final Map<String, String> JAVA_TYPES = new HashMap<>();
    static {
        JAVA_TYPES.put("boolean", "java.lang.Boolean");
        JAVA_TYPES.put("integer", "java.lang.Integer");
        JAVA_TYPES.put("string", "java.lang.String");
        JAVA_TYPES.put("strings", "java.util.List<java.lang.String>");
        JAVA_TYPES.put("integers", "java.util.List<java.lang.Integer>");
        JAVA_TYPES.put("path", "java.io.File");
        JAVA_TYPES.put("paths", "java.util.List<java.io.File>");
    }

    static Map<String, String> listedKeys() throws IOException {
        Map<String, String> keys = new LinkedHashMap<>();
        try (InputStream in = ConfigKeysTest.class.getResourceAsStream("config-keys.txt")) {
            assertNotNull("config-keys.txt is missing from the test resources", in);
            BufferedReader lines = new BufferedReader(new InputStreamReader(in, StandardCharsets.UTF_8));
            for (String line; (line = lines.readLine()) != null;) {
                if (line.isEmpty() || line.startsWith("#")) continue;
                String[] words = line.split(" ");
                assertEquals("a line of a key and its kind: " + line, 2, words.length);
                keys.put(words[0], words[1]);
            }
        }
        return keys;
    }

    @Test
    public void everyConfigKeyIsAParameterOfItsTypeAndEveryParameterAKey() throws IOException {
        Map<String, String> keys = listedKeys();
        Map<String, String> parameters = new LinkedHashMap<>();
        for (Field field : LauncherSettings.keyFields()) parameters.put(field.getName(), field.getGenericType().getTypeName());
        List<String> problems = new ArrayList<>();
        for (Map.Entry<String, String> key : keys.entrySet()) {
            String expected = JAVA_TYPES.get(key.getValue());
            String actual = parameters.get(key.getKey());
            if (expected == null) {
                problems.add(key.getKey() + ": unknown kind of value \"" + key.getValue() + "\"");
            } else if (actual == null) {
                problems.add(key.getKey() + ": no parameter (add a " + expected + " field to LauncherSettings)");
            } else if (!actual.equals(expected)) {
                problems.add(key.getKey() + ": takes " + key.getValue() + " (" + expected + "), but its parameter is " + actual);
            }
        }
        for (String parameter : parameters.keySet()) {
            if (!keys.containsKey(parameter)) problems.add(parameter + ": a parameter that is no config key");
        }
        assertEquals(Collections.emptyList(), problems);
    }

    @Test
    public void pathKeysAreTheKeysThatTakePaths() throws IOException {
        List<String> listed = new ArrayList<>();
        for (Map.Entry<String, String> key : listedKeys().entrySet()) {
            if (key.getValue().equals("path") || key.getValue().equals("paths")) listed.add(key.getKey());
        }
        Collections.sort(listed);
        List<String> pathKeys = new ArrayList<>(ConfigText.PATH_KEYS);
        Collections.sort(pathKeys);
        assertEquals(listed, pathKeys);
    }
}
