package io.korvane.maven;

import java.io.File;
import java.lang.reflect.Field;
import java.util.ArrayList;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Set;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * The text of a korvane-pack config: the assignments of a user's config file that no plugin
 * parameter overrides, followed by the plugin's own. korvane-pack's configs are flat (top-level
 * keys only), so an assignment is a key line plus the lines of an array it opens.
 */
final class ConfigText {
    static final Set<String> PATH_KEYS = pathKeys();
    private static final Pattern KEY = Pattern.compile("^\\s*([A-Za-z0-9_-]+)\\s*=");
    private static final Pattern STRING = Pattern.compile("\"((?:[^\"\\\\]|\\\\.)*)\"|'([^']*)'");

    private final StringBuilder text = new StringBuilder();
    private final Set<String> keys = new LinkedHashSet<>();

    private static Set<String> pathKeys() {
        Set<String> keys = new LinkedHashSet<>();
        for (Field field : LauncherSettings.keyFields()) {
            if (LauncherSettings.takesPaths(field)) keys.add(field.getName());
        }
        return keys;
    }

    /** Keys that are set so far. */
    Set<String> keys() {
        return keys;
    }

    String text() {
        return text.toString();
    }

    /**
     * Copies the assignments of a config file whose keys are not in {@code overridden}. Relative
     * paths under the path keys are made absolute against the file's folder, since the generated
     * config lives elsewhere.
     */
    void copyFrom(List<String> lines, File folder, Set<String> overridden) {
        String key = null;
        int depth = 0;
        boolean keep = true;
        List<String> assignment = new ArrayList<>();
        for (String line : lines) {
            if (depth == 0) {
                Matcher match = KEY.matcher(line);
                key = match.find() ? match.group(1) : null;
                keep = key == null || !overridden.contains(key);
                assignment.clear();
            }
            depth += bracketDepth(line);
            assignment.add(line);
            if (depth > 0) continue;
            depth = 0;
            if (!keep) continue;
            if (key != null) keys.add(key);
            for (String kept : assignment) {
                text.append(key != null && PATH_KEYS.contains(key) ? absolutePaths(kept, folder) : kept).append('\n');
            }
        }
    }

    void add(String key, Object value) {
        keys.add(key);
        text.append(key).append(" = ").append(literal(value)).append('\n');
    }

    static String literal(Object value) {
        if (value instanceof Boolean || value instanceof Integer) return value.toString();
        if (value instanceof File) return quote(((File) value).getAbsolutePath());
        if (value instanceof List) {
            StringBuilder array = new StringBuilder("[");
            for (Object item : (List<?>) value) {
                if (array.length() > 1) array.append(", ");
                array.append(literal(item));
            }
            return array.append(']').toString();
        }
        return quote(value.toString());
    }

    static String quote(String value) {
        StringBuilder quoted = new StringBuilder("\"");
        for (char c : value.toCharArray()) {
            if (c == '"' || c == '\\') {
                quoted.append('\\').append(c);
            } else if (c < 0x20 || c == 0x7f) {
                quoted.append(String.format("\\u%04x", (int) c));
            } else {
                quoted.append(c);
            }
        }
        return quoted.append('"').toString();
    }

    // Brackets inside strings and comments do not count.
    private static int bracketDepth(String line) {
        int depth = 0;
        char inString = 0;
        for (int i = 0; i < line.length(); i++) {
            char c = line.charAt(i);
            if (inString != 0) {
                if (c == '\\' && inString == '"') i++;
                else if (c == inString) inString = 0;
            } else if (c == '"' || c == '\'') {
                inString = c;
            } else if (c == '#') {
                break;
            } else if (c == '[') {
                depth++;
            } else if (c == ']') {
                depth--;
            }
        }
        return depth;
    }

    private static String absolutePaths(String line, File folder) {
        Matcher match = STRING.matcher(line);
        StringBuffer out = new StringBuffer();
        while (match.find()) {
            String path = match.group(1) != null ? match.group(1).replace("\\\\", "\\").replace("\\\"", "\"") : match.group(2);
            File file = new File(path);
            if (!file.isAbsolute()) file = new File(folder, path);
            match.appendReplacement(out, Matcher.quoteReplacement(quote(file.getAbsolutePath())));
        }
        match.appendTail(out);
        return out.toString();
    }
}
