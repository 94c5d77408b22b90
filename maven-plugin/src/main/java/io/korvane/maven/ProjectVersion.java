package io.korvane.maven;

import java.util.ArrayList;
import java.util.List;

/** A Maven version as the four numbers of a Windows version block. */
final class ProjectVersion {
    private ProjectVersion() {
    }

    /**
     * "1.2.3-SNAPSHOT" gives "1.2.3.0", "2.01" gives "2.1.0.0", "1.2.3.4.5" gives "1.2.3.4";
     * the qualifier after the first character that is neither a digit nor a dot is dropped.
     * Null when the version starts with no number at all.
     */
    static String fourNumbers(String version) {
        if (version == null) return null;
        int end = 0;
        while (end < version.length() && (Character.isDigit(version.charAt(end)) || version.charAt(end) == '.')) end++;
        List<String> numbers = new ArrayList<>();
        for (String part : version.substring(0, end).split("\\.")) {
            if (part.isEmpty()) break;
            numbers.add(stripLeadingZeros(part));
            if (numbers.size() == 4) break;
        }
        if (numbers.isEmpty()) return null;
        while (numbers.size() < 4) numbers.add("0");
        return String.join(".", numbers);
    }

    private static String stripLeadingZeros(String digits) {
        int i = 0;
        while (i < digits.length() - 1 && digits.charAt(i) == '0') i++;
        return digits.substring(i);
    }
}
