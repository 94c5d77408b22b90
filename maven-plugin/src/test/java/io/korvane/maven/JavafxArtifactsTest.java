package io.korvane.maven;

import static org.junit.Assert.assertEquals;

import org.junit.Test;

public class JavafxArtifactsTest {
    // group, classifier, javafxClassifier, packed in its place (null: the artifact as it is)
    private static final String[][] CASES = {
        {"org.openjfx", "linux", "win", "win"},
        {"org.openjfx", "linux-aarch64", "win", "win"},
        {"org.openjfx", "mac", "win", "win"},
        {"org.openjfx", "mac-aarch64", "win", "win"},
        {"org.openjfx", "linux", "win-x86", "win-x86"},
        {"org.openjfx", "win", "win", null},
        {"org.openjfx", "win-x86", "win", null},
        {"org.openjfx", null, "win", null},
        {"org.openjfx", "sources", "win", null},
        {"org.openjfx", "linux", "linux", null},
        {"org.example", "linux", "win", null},
        {"io.netty", "linux-x86_64", "win", null},
    };

    @Test
    public void replacesOnlyTheBuildMachinesClassifiersOfOpenJfx() {
        for (String[] row : CASES) {
            assertEquals(String.join(" ", String.valueOf(row[0]), String.valueOf(row[1]), row[2]), row[3],
                    JavafxArtifacts.replacementClassifier(row[0], row[1], row[2]));
        }
    }
}
